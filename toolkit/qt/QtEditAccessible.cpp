// The edit box as assistive technology reads it: Qt's line-edit answers, text items of our own.
//
// Qt's own line-edit interface leaves the text items (the text at, before and after an offset
// by character, word, sentence, line) to QAccessibleTextInterface's default functions. In Qt 6.4
// textAtOffset by word or sentence at the end of a text that ends in a word (for "1000": offset
// 4) loops for ever: the finder answers -1 past the end and the loop goes on while the answer is
// below the length. A screen reader asks exactly that when the caret is at the end. So the edit
// box has an interface of its own: the same answers as Qt's line edit for everything else (name
// from its label, role, states, caret, selection, editing, value), and text items computed here
// in one pass over the text, without QTextBoundaryFinder.
//
// The items follow what AT-SPI clients (GTK, Firefox, Orca) expect:
// - character: one code point with the marks that follow it;
// - word: from the start of a word to the start of the next one (the word and the blanks and
//   punctuation after it; the text before the first word belongs to the first item); a word is a
//   run of letters and digits (a "." "," or "'" between two of them stays inside: "1,000.5"), or
//   one Chinese character;
// - sentence: from the start of a sentence to the start of the next one; a sentence ends after
//   ". ! ?" followed by a blank (not "1.5") or after "。！？";
// - line, paragraph, the whole text: the edit box shows one line, so one item, the whole text.
// Qt's AT-SPI bridge hands WORD_START and WORD_END both as a word (SENTENCE_*, LINE_* alike), so
// the two get the same items. At an offset inside the text, "at" is the item holding it; at the
// end offset it is the last item (no character is there: empty for characters). "Before" and
// "after" are the items next to the "at" item. Offset -1 stands for the end and -2 for the caret
// (Qt's conventions); any other offset outside 0..length, or no such item, answers an empty text
// with -1 for both ends, as Qt does.
#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QAccessibleTextInterface>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QLineEdit>
#include <QString>
#include <QTextLayout>
#include <QTextOption>
#include <QValidator>
#include <algorithm>
#include <vector>

#include "toolkit/qt/QtBackend.h"

namespace qtbackend {

namespace {

char32_t CodePointAt(const QString& text, qsizetype i) {
  const QChar c = text.at(i);
  if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
    return QChar::surrogateToUcs4(c, text.at(i + 1));
  return c.unicode();
}

qsizetype CodePointLength(char32_t ucs4) { return ucs4 > 0xFFFF ? 2 : 1; }

enum class CharClass { Blank, Word, Ideograph, Joiner, Other };

CharClass ClassOf(char32_t c) {
  if (QChar::isSpace(c)) return CharClass::Blank;
  if (QChar::script(c) == QChar::Script_Han) return CharClass::Ideograph;
  if (QChar::isLetterOrNumber(c) || QChar::isMark(c) ||
      QChar::category(c) == QChar::Punctuation_Connector)
    return CharClass::Word;
  if (c == u'.' || c == u',' || c == u'\'' || c == U'\u2019') return CharClass::Joiner;
  return CharClass::Other;
}

bool IsWideFullStop(char32_t c) { return c == U'\u3002' || c == U'\uFF01' || c == U'\uFF1F'; }
bool IsFullStop(char32_t c) { return c == u'.' || c == u'!' || c == u'?' || IsWideFullStop(c); }
// Closing marks that stay with the sentence they end: 'He said "No."' ends after the quote.
bool IsCloser(char32_t c) {
  const QChar::Category category = QChar::category(c);
  return category == QChar::Punctuation_Close || category == QChar::Punctuation_FinalQuote ||
         c == u'"' || c == u'\'';
}

// Where the items of a kind start, ascending: 0 first and the text's length last (one entry, 0,
// for an empty text). The items are the stretches between two neighbours.
std::vector<int> ItemStarts(const QString& text, QAccessible::TextBoundaryType kind) {
  std::vector<int> starts{0};
  const auto length = static_cast<int>(text.size());
  switch (kind) {
    case QAccessible::CharBoundary:
      for (qsizetype i = 0; i < text.size();) {
        const char32_t c = CodePointAt(text, i);
        if (i > 0 && !QChar::isMark(c)) starts.push_back(static_cast<int>(i));
        i += CodePointLength(c);
      }
      break;
    case QAccessible::WordBoundary: {
      CharClass before = CharClass::Blank;  // the class of the code point before i
      CharClass twoBefore = CharClass::Blank;
      for (qsizetype i = 0; i < text.size();) {
        const char32_t c = CodePointAt(text, i);
        const CharClass cls = ClassOf(c);
        const bool joined = before == CharClass::Word ||
                            (before == CharClass::Joiner && twoBefore == CharClass::Word);
        if (i > 0 && (cls == CharClass::Ideograph || (cls == CharClass::Word && !joined)))
          starts.push_back(static_cast<int>(i));
        twoBefore = before;
        before = cls;
        i += CodePointLength(c);
      }
      break;
    }
    case QAccessible::SentenceBoundary: {
      enum { InSentence, AfterStop, AfterBlank } state = InSentence;
      bool wideStop = false;  // the stop seen is a Chinese one, which needs no blank after it
      for (qsizetype i = 0; i < text.size();) {
        const char32_t c = CodePointAt(text, i);
        const bool blank = QChar::isSpace(c);
        if (state == AfterStop && blank) {
          state = AfterBlank;
        } else if (state == AfterStop && !IsFullStop(c) && !IsCloser(c)) {
          if (wideStop) starts.push_back(static_cast<int>(i));
          state = InSentence;  // "1.5": no blank after the stop, no end
        } else if (state == AfterBlank && !blank) {
          starts.push_back(static_cast<int>(i));
          state = InSentence;
        }
        if (state != AfterBlank && IsFullStop(c)) {
          wideStop = state == AfterStop ? wideStop || IsWideFullStop(c) : IsWideFullStop(c);
          state = AfterStop;
        }
        i += CodePointLength(c);
      }
      break;
    }
    default:  // lines, paragraphs, the whole text: one line
      break;
  }
  if (length > 0) starts.push_back(length);
  return starts;
}

// The item of a kind next to an offset in 0..length: the one holding it (side 0), the one before
// (-1) or after (+1) that. False if there is none.
bool ItemNear(const QString& text, QAccessible::TextBoundaryType kind, int offset, int side,
              int* start, int* end) {
  const std::vector<int> starts = ItemStarts(text, kind);
  const auto items = static_cast<int>(starts.size()) - 1;
  if (items <= 0) return false;
  int holding;
  if (offset < static_cast<int>(text.size())) {
    holding =
        static_cast<int>(std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin()) -
        1;
  } else {
    // No character is at the end; the word, sentence or line that ends there is.
    holding = kind == QAccessible::CharBoundary ? items : items - 1;
  }
  const int wanted = holding + side;
  if (wanted < 0 || wanted >= items) return false;
  *start = starts[static_cast<size_t>(wanted)];
  *end = starts[static_cast<size_t>(wanted) + 1];
  return true;
}

class EditAccessible : public QAccessibleWidget,
                       public QAccessibleTextInterface,
                       public QAccessibleEditableTextInterface {
 public:
  explicit EditAccessible(QLineEdit* edit) : QAccessibleWidget(edit, QAccessible::EditableText) {
    addControllingSignal(QStringLiteral("returnPressed()"));
  }

  QLineEdit* Edit() const { return static_cast<QLineEdit*>(widget()); }

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface)
      return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QString text(QAccessible::Text type) const override {
    QString result;
    if (type == QAccessible::Value) result = Edit()->displayText();
    if (result.isEmpty()) result = QAccessibleWidget::text(type);
    if (result.isEmpty() && type == QAccessible::Description) result = Edit()->placeholderText();
    return result;
  }
  void setText(QAccessible::Text type, const QString& text) override {
    if (type != QAccessible::Value) {
      QAccessibleWidget::setText(type, text);
      return;
    }
    SetEditText(text);
  }
  QAccessible::State state() const override {
    QAccessible::State result = QAccessibleWidget::state();
    result.editable = true;
    if (Edit()->isReadOnly()) result.readOnly = true;
    if (Edit()->echoMode() != QLineEdit::Normal) result.passwordEdit = true;
    result.selectableText = true;
    return result;
  }

  // The text interface.
  void addSelection(int startOffset, int endOffset) override {
    setSelection(0, startOffset, endOffset);
  }
  QString attributes(int offset, int* startOffset, int* endOffset) const override {
    *startOffset = *endOffset = offset;  // one font, one colour: no attributes
    return QString();
  }
  int cursorPosition() const override { return Edit()->cursorPosition(); }
  QRect characterRect(int offset) const override {
    // Where the line's own layout puts the character (as Qt's line edit answers: from the start
    // of the text, below the top margin).
    const QString character = text(offset, offset + 1);
    if (character.isEmpty()) return QRect();
    QTextLayout layout(Edit()->displayText(), Edit()->font());
    QTextOption option;
    option.setTextDirection(Edit()->layoutDirection());
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout.setTextOption(option);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    const QFontMetrics metrics(Edit()->font());
    QRect rect(static_cast<int>(line.cursorToX(offset)), Edit()->textMargins().top(),
               metrics.horizontalAdvance(character), metrics.height());
    rect.moveTo(Edit()->mapToGlobal(rect.topLeft()));
    return rect;
  }
  int selectionCount() const override { return Edit()->hasSelectedText() ? 1 : 0; }
  int offsetAtPoint(const QPoint& point) const override {
    return Edit()->cursorPositionAt(Edit()->mapFromGlobal(point));
  }
  void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0) return;
    *startOffset = Edit()->selectionStart();
    *endOffset = *startOffset + static_cast<int>(Edit()->selectedText().size());
  }
  QString text(int startOffset, int endOffset) const override {
    if (startOffset > endOffset || Edit()->echoMode() != QLineEdit::Normal) return QString();
    return Edit()->text().mid(startOffset, endOffset - startOffset);
  }
  int characterCount() const override { return static_cast<int>(Edit()->text().size()); }
  void setCursorPosition(int position) override { Edit()->setCursorPosition(position); }
  void setSelection(int selectionIndex, int startOffset, int endOffset) override {
    if (selectionIndex != 0) return;
    Edit()->setSelection(startOffset, endOffset - startOffset);
  }
  void removeSelection(int selectionIndex) override {
    if (selectionIndex == 0) Edit()->deselect();
  }
  void scrollToSubstring(int startIndex, int endIndex) override {
    Edit()->setCursorPosition(endIndex);
    Edit()->setCursorPosition(startIndex);
  }
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType kind, int* startOffset,
                           int* endOffset) const override {
    return Item(offset, kind, -1, startOffset, endOffset);
  }
  QString textAtOffset(int offset, QAccessible::TextBoundaryType kind, int* startOffset,
                       int* endOffset) const override {
    return Item(offset, kind, 0, startOffset, endOffset);
  }
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType kind, int* startOffset,
                          int* endOffset) const override {
    return Item(offset, kind, 1, startOffset, endOffset);
  }

  // The editable text interface. Offsets outside the text change nothing (QString would pad the
  // text with blanks up to an offset past its end, as many as asked).
  void deleteText(int startOffset, int endOffset) override {
    if (!InText(startOffset, endOffset)) return;
    SetEditText(Edit()->text().remove(startOffset, endOffset - startOffset));
  }
  void insertText(int offset, const QString& text) override {
    if (!InText(offset, offset)) return;
    SetEditText(Edit()->text().insert(offset, text));
  }
  void replaceText(int startOffset, int endOffset, const QString& text) override {
    if (!InText(startOffset, endOffset)) return;
    SetEditText(Edit()->text().replace(startOffset, endOffset - startOffset, text));
  }

 private:
  bool InText(int startOffset, int endOffset) const {
    return 0 <= startOffset && startOffset <= endOffset && endOffset <= characterCount();
  }
  void SetEditText(const QString& text) {
    // As Qt's line edit: a validator, if there is one, must take the whole text.
    QString checked = text;
    int position = 0;
    if (Edit()->validator() != nullptr &&
        Edit()->validator()->validate(checked, position) != QValidator::Acceptable)
      return;
    Edit()->setText(checked);
  }
  QString Item(int offset, QAccessible::TextBoundaryType kind, int side, int* startOffset,
               int* endOffset) const {
    *startOffset = *endOffset = -1;
    if (Edit()->echoMode() != QLineEdit::Normal) return QString();
    const QString content = Edit()->text();
    if (offset == -2) offset = cursorPosition();
    if (offset == -1) offset = static_cast<int>(content.size());
    if (offset < 0 || offset > content.size()) return QString();
    if (!ItemNear(content, kind, offset, side, startOffset, endOffset)) return QString();
    return content.mid(*startOffset, *endOffset - *startOffset);
  }
};

}  // namespace

QAccessibleInterface* EditAccessibleFactory(const QString& /*className*/, QObject* object) {
  if (auto* edit = dynamic_cast<EditWidget*>(object)) return new EditAccessible(edit);
  return nullptr;
}

EditWidget::EditWidget(QWidget* parent) : QLineEdit(parent) {}

}  // namespace qtbackend
