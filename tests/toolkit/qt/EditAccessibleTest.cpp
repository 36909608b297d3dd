// The edit box as assistive technology queries it: every text item at, before and after every
// offset, under a watchdog, and the rest of its answers beside those of Qt's own line edit.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QAccessibleTextInterface>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/qt/QtBackend.h"

namespace {

// Ends the whole process with a message when one query has not answered within kLimit: a
// query that hangs fails the run instead of holding it until CTest's own time-out.
class Watchdog {
 public:
  static constexpr auto kLimit = std::chrono::seconds(10);

  Watchdog()
      : thread_([this] {
          std::unique_lock<std::mutex> lock(mutex_);
          while (!stop_) {
            if (armed_ && std::chrono::steady_clock::now() > deadline_) {
              std::fprintf(stderr, "FAIL: no answer within %lld s to %s\n",
                           static_cast<long long>(kLimit.count()), what_.c_str());
              std::_Exit(1);
            }
            changed_.wait_for(lock, std::chrono::milliseconds(100));
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  template <class Query>
  auto Guard(const std::string& what, Query query) {
    Arm(what);
    auto result = query();
    Disarm();
    return result;
  }

 private:
  void Arm(const std::string& what) {
    std::lock_guard<std::mutex> lock(mutex_);
    what_ = what;
    deadline_ = std::chrono::steady_clock::now() + kLimit;
    armed_ = true;
  }
  void Disarm() {
    std::lock_guard<std::mutex> lock(mutex_);
    armed_ = false;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool stop_ = false;
  bool armed_ = false;
  std::chrono::steady_clock::time_point deadline_;
  std::string what_;
  std::thread thread_;
};

Watchdog* watchdog = nullptr;

enum Side { kBefore = -1, kAt = 0, kAfter = 1 };
const char* SideName(int side) { return side < 0 ? "before" : side > 0 ? "after" : "at"; }
const char* KindName(QAccessible::TextBoundaryType kind) {
  switch (kind) {
    case QAccessible::CharBoundary:
      return "char";
    case QAccessible::WordBoundary:
      return "word";
    case QAccessible::SentenceBoundary:
      return "sentence";
    case QAccessible::ParagraphBoundary:
      return "paragraph";
    case QAccessible::LineBoundary:
      return "line";
    case QAccessible::NoBoundary:
      return "all";
  }
  return "?";
}

struct Answer {
  QString text;
  int start = -2;
  int end = -2;
  bool operator==(const Answer& other) const {
    return text == other.text && start == other.start && end == other.end;
  }
};
std::ostream& operator<<(std::ostream& out, const Answer& answer) {
  return out << '"' << answer.text.toStdString() << "\" " << answer.start << ".." << answer.end;
}

Answer Ask(QAccessibleTextInterface* text, int offset, QAccessible::TextBoundaryType kind,
           int side) {
  std::ostringstream what;
  what << "text " << SideName(side) << " offset " << offset << " by " << KindName(kind) << " in \""
       << text->text(0, text->characterCount()).toStdString() << '"';
  return watchdog->Guard(what.str(), [&] {
    Answer answer;
    answer.text = side < 0   ? text->textBeforeOffset(offset, kind, &answer.start, &answer.end)
                  : side > 0 ? text->textAfterOffset(offset, kind, &answer.start, &answer.end)
                             : text->textAtOffset(offset, kind, &answer.start, &answer.end);
    return answer;
  });
}

// A window with a label and, as the label's buddy, either the program's edit box or a plain
// QLineEdit, which Qt's own interface answers for.
struct EditWindow {
  explicit EditWindow(bool ours) {
    window.setGeometry(0, 0, 300, 60);
    label = new QLabel(QStringLiteral("欲釋放之memory(MB)"), &window);
    label->setGeometry(4, 4, 150, 20);
    edit = ours ? new qtbackend::EditWidget(&window) : new QLineEdit(&window);
    edit->setGeometry(160, 4, 120, 24);
    label->setBuddy(edit);
    window.show();
  }
  QAccessibleInterface* Accessible() const { return QAccessible::queryAccessibleInterface(edit); }
  QAccessibleTextInterface* Text() const { return Accessible()->textInterface(); }

  QWidget window;
  QLabel* label;
  QLineEdit* edit;
};

// One row: a text, a kind of item and a side, and the item expected at each offset from 0 to the
// text's length: "S-E" for the item from S to E, "-" for none, "X*N" for X at N offsets in a row.
struct Row {
  const char* text;
  QAccessible::TextBoundaryType kind;
  int side;
  const char* expected;
};

std::vector<Answer> Expected(const QString& text, const char* rows) {
  std::vector<Answer> answers;
  std::istringstream in(rows);
  std::string token;
  while (in >> token) {
    int times = 1;
    if (auto star = token.find('*'); star != std::string::npos) {
      times = std::stoi(token.substr(star + 1));
      token.resize(star);
    }
    Answer answer{QString(), -1, -1};
    if (token != "-") {
      const auto dash = token.find('-');
      answer.start = std::stoi(token.substr(0, dash));
      answer.end = std::stoi(token.substr(dash + 1));
      answer.text = text.mid(answer.start, answer.end - answer.start);
    }
    answers.insert(answers.end(), static_cast<size_t>(times), answer);
  }
  return answers;
}

using QA = QAccessible;
const Row kRows[] = {
    // Digits, as typed into the box: one word, one sentence.
    {"1000", QA::CharBoundary, kAt, "0-1 1-2 2-3 3-4 -"},
    {"1000", QA::CharBoundary, kBefore, "- 0-1 1-2 2-3 3-4"},
    {"1000", QA::CharBoundary, kAfter, "1-2 2-3 3-4 - -"},
    {"1000", QA::WordBoundary, kAt, "0-4*5"},
    {"1000", QA::WordBoundary, kBefore, "-*5"},
    {"1000", QA::WordBoundary, kAfter, "-*5"},
    {"1000", QA::SentenceBoundary, kAt, "0-4*5"},
    {"1000", QA::SentenceBoundary, kBefore, "-*5"},
    {"1000", QA::SentenceBoundary, kAfter, "-*5"},
    // Blank-separated: a word holds the blanks after it; blanks before the first word are an
    // item of their own.
    {"12 34", QA::WordBoundary, kAt, "0-3*3 3-5*3"},
    {"12 34", QA::WordBoundary, kBefore, "-*3 0-3*3"},
    {"12 34", QA::WordBoundary, kAfter, "3-5*3 -*3"},
    {"12 34", QA::CharBoundary, kAt, "0-1 1-2 2-3 3-4 4-5 -"},
    {"12 34", QA::SentenceBoundary, kAt, "0-5*6"},
    {"  64  128 ", QA::WordBoundary, kAt, "0-2*2 2-6*4 6-10*5"},
    {"  64  128 ", QA::WordBoundary, kBefore, "-*2 0-2*4 2-6*5"},
    {"  64  128 ", QA::WordBoundary, kAfter, "2-6*2 6-10*4 -*5"},
    {"  64  128 ", QA::CharBoundary, kBefore, "- 0-1 1-2 2-3 3-4 4-5 5-6 6-7 7-8 8-9 9-10"},
    // Latin: "1.5" is one word and ends no sentence; "!" or "?" and a blank end one.
    {"Go on. Is 1.5 ok? Yes", QA::WordBoundary, kAt, "0-3*3 3-7*4 7-10*3 10-14*4 14-18*4 18-21*4"},
    {"Go on. Is 1.5 ok? Yes", QA::WordBoundary, kBefore, "-*3 0-3*4 3-7*3 7-10*4 10-14*4 14-18*4"},
    {"Go on. Is 1.5 ok? Yes", QA::WordBoundary, kAfter, "3-7*3 7-10*4 10-14*3 14-18*4 18-21*4 -*4"},
    {"Go on. Is 1.5 ok? Yes", QA::SentenceBoundary, kAt, "0-7*7 7-18*11 18-21*4"},
    {"Go on. Is 1.5 ok? Yes", QA::SentenceBoundary, kBefore, "-*7 0-7*11 7-18*4"},
    {"Go on. Is 1.5 ok? Yes", QA::SentenceBoundary, kAfter, "7-18*7 18-21*11 -*4"},
    {"He said \"No.\" Then", QA::SentenceBoundary, kAt, "0-14*14 14-18*5"},
    // Chinese: each character a word; "。" ends a sentence without a blank.
    {"欲釋放之記憶體。好的", QA::WordBoundary, kAt,
     "0-1 1-2 2-3 3-4 4-5 5-6 6-8 6-8 8-9 9-10 9-10"},
    {"欲釋放之記憶體。好的", QA::WordBoundary, kBefore,
     "- 0-1 1-2 2-3 3-4 4-5 5-6 5-6 6-8 8-9 8-9"},
    {"欲釋放之記憶體。好的", QA::WordBoundary, kAfter, "1-2 2-3 3-4 4-5 5-6 6-8 8-9 8-9 9-10 - -"},
    {"欲釋放之記憶體。好的", QA::SentenceBoundary, kAt, "0-8*8 8-10*3"},
    {"欲釋放之記憶體。好的", QA::SentenceBoundary, kAfter, "8-10*8 -*3"},
    {"欲釋放之記憶體。好的", QA::CharBoundary, kAt, "0-1 1-2 2-3 3-4 4-5 5-6 6-7 7-8 8-9 9-10 -"},
    {"欲釋放之memory(MB)", QA::WordBoundary, kAt, "0-1 1-2 2-3 3-4 4-11*7 11-14*4"},
    {"欲釋放之memory(MB)", QA::WordBoundary, kBefore, "- 0-1 1-2 2-3 3-4*7 4-11*4"},
    // A mark stays with its letter; a character beyond 16 bits is one character.
    {"e\u0301\U00020000", QA::CharBoundary, kAt, "0-2 0-2 2-4 2-4 -"},
    {"e\u0301\U00020000", QA::CharBoundary, kAfter, "2-4 2-4 - - -"},
    {"e\u0301\U00020000", QA::WordBoundary, kAt, "0-2 0-2 2-4 2-4 2-4"},
};

std::vector<std::pair<QString, int>> Relations(QAccessibleInterface* accessible) {
  std::vector<std::pair<QString, int>> result;
  for (const auto& [target, relation] : accessible->relations())
    result.emplace_back(target->text(QA::Name), static_cast<int>(relation));
  return result;
}

class EditAccessibleTest : public ::testing::Test {
 protected:
  EditWindow ours{true};
};

TEST_F(EditAccessibleTest, EveryItemAtEveryOffsetIsTheExpectedOne) {
  QAccessibleTextInterface* text = ours.Text();
  ASSERT_NE(text, nullptr);
  for (const Row& row : kRows) {
    const QString content = QString::fromUtf8(row.text);
    ours.edit->setText(content);
    const std::vector<Answer> expected = Expected(content, row.expected);
    ASSERT_EQ(expected.size(), static_cast<size_t>(content.size()) + 1) << row.expected;
    for (int offset = 0; offset <= content.size(); ++offset) {
      EXPECT_EQ(Ask(text, offset, row.kind, row.side), expected[static_cast<size_t>(offset)])
          << SideName(row.side) << ' ' << offset << " by " << KindName(row.kind) << " in \""
          << row.text << '"';
    }
  }
}

// Lines, paragraphs and the whole text: the box shows one line. Offsets outside the text answer
// nothing; -1 is the end, -2 the caret. Every kind, every text, the empty one too.
TEST_F(EditAccessibleTest, OneLineAndOffsetsOutsideTheText) {
  QAccessibleTextInterface* text = ours.Text();
  const QAccessible::TextBoundaryType kinds[] = {QA::CharBoundary,     QA::WordBoundary,
                                                 QA::SentenceBoundary, QA::ParagraphBoundary,
                                                 QA::LineBoundary,     QA::NoBoundary};
  const char* texts[] = {"", "1000", "  64  128 ", "Go on. Is 1.5 ok? Yes", "欲釋放之記憶體。好的"};
  const Answer none{QString(), -1, -1};
  for (const char* utf8 : texts) {
    const QString content = QString::fromUtf8(utf8);
    const int length = static_cast<int>(content.size());
    ours.edit->setText(content);
    ours.edit->setCursorPosition(length / 2);
    for (QAccessible::TextBoundaryType kind : kinds) {
      for (int side : {kBefore, kAt, kAfter}) {
        const std::string where =
            std::string(SideName(side)) + " by " + KindName(kind) + " in \"" + utf8 + '"';
        for (int offset : {-3, -100, INT_MIN, length + 1, length + 100, INT_MAX})
          EXPECT_EQ(Ask(text, offset, kind, side), none) << offset << ' ' << where;
        EXPECT_EQ(Ask(text, -1, kind, side), Ask(text, length, kind, side)) << where;
        EXPECT_EQ(Ask(text, -2, kind, side), Ask(text, length / 2, kind, side)) << where;
        if (length == 0) {
          EXPECT_EQ(Ask(text, 0, kind, side), none) << where;
        }
        if (kind != QA::LineBoundary && kind != QA::ParagraphBoundary && kind != QA::NoBoundary)
          continue;
        for (int offset = 0; offset <= length; ++offset) {
          const Answer whole = length == 0 ? none : Answer{content, 0, length};
          EXPECT_EQ(Ask(text, offset, kind, side), side == kAt ? whole : none)
              << offset << ' ' << where;
        }
      }
    }
  }
}

// Where Qt's own line edit answers at all, the items by character, line and paragraph and the
// whole text are its answers; so are the name (from the label), the role, the states, the value,
// the text, the caret, the selection and the places of the characters.
TEST_F(EditAccessibleTest, AnswersAsQtsOwnLineEditDoes) {
  EditWindow qts{false};
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&ours.window));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&qts.window));
  QAccessibleInterface* mine = ours.Accessible();
  QAccessibleInterface* theirs = qts.Accessible();
  ASSERT_NE(mine, theirs);
  const char* texts[] = {"",
                         "1000",
                         "  64  128 ",
                         "Go on. Is 1.5 ok? Yes",
                         "欲釋放之記憶體。好的",
                         "e\u0301\U00020000"};
  for (const char* utf8 : texts) {
    const QString content = QString::fromUtf8(utf8);
    const int length = static_cast<int>(content.size());
    ours.edit->setText(content);
    qts.edit->setText(content);
    for (QAccessible::Text what :
         {QA::Name, QA::Description, QA::Value, QA::Help, QA::Accelerator}) {
      EXPECT_EQ(mine->text(what), theirs->text(what)) << what << " of \"" << utf8 << '"';
    }
    EXPECT_EQ(mine->text(QA::Name), QStringLiteral("欲釋放之memory(MB)"));
    EXPECT_EQ(mine->role(), theirs->role());
    EXPECT_EQ(mine->role(), QA::EditableText);
    // Which of the two windows Qt activated, and so which box has the focus, is Qt's choice.
    QAccessible::State myState = mine->state();
    QAccessible::State theirState = theirs->state();
    myState.focused = theirState.focused = false;
    EXPECT_TRUE(myState == theirState) << utf8;
    EXPECT_TRUE(myState.editable && myState.selectableText && myState.focusable);
    EXPECT_EQ(Relations(mine), Relations(theirs));
    EXPECT_EQ(
        Relations(mine),
        (std::vector<std::pair<QString, int>>{{QStringLiteral("欲釋放之memory(MB)"), QA::Label}}));
    ASSERT_NE(mine->actionInterface(), nullptr);
    EXPECT_EQ(mine->actionInterface()->actionNames(), theirs->actionInterface()->actionNames());
    ASSERT_NE(mine->editableTextInterface(), nullptr);
    EXPECT_EQ(mine->valueInterface(), nullptr);
    EXPECT_EQ(theirs->valueInterface(), nullptr);
    QAccessibleTextInterface* a = mine->textInterface();
    QAccessibleTextInterface* b = theirs->textInterface();
    EXPECT_EQ(a->characterCount(), b->characterCount());
    for (int start = -2; start <= length + 1; ++start) {
      for (int end = -2; end <= length + 1; ++end)
        EXPECT_EQ(a->text(start, end), b->text(start, end)) << start << ".." << end;
      EXPECT_EQ(a->characterRect(start), b->characterRect(start)) << start << " in " << utf8;
      int s1, e1, s2, e2;
      EXPECT_EQ(a->attributes(start, &s1, &e1), b->attributes(start, &s2, &e2));
      EXPECT_EQ(std::make_pair(s1, e1), std::make_pair(s2, e2));
    }
    // (Inside a character of several code units Qt's answers before it are not one item: "e"
    // and its accent, offset 1, gives -1..0.)
    for (int offset = -2; offset <= length + 1 && !content.startsWith(u'e'); ++offset) {
      for (QAccessible::TextBoundaryType kind :
           {QA::CharBoundary, QA::LineBoundary, QA::ParagraphBoundary, QA::NoBoundary}) {
        for (int side : {kBefore, kAt, kAfter}) {
          EXPECT_EQ(Ask(a, offset, kind, side), Ask(b, offset, kind, side))
              << SideName(side) << ' ' << offset << " by " << KindName(kind) << " in \"" << utf8
              << '"';
        }
      }
    }
    for (int x = -10; x < 140; x += 7) {
      const QPoint point = ours.edit->mapToGlobal(QPoint(x, 12));
      EXPECT_EQ(a->offsetAtPoint(point), b->offsetAtPoint(qts.edit->mapToGlobal(QPoint(x, 12))));
    }
    // The caret and the selection, moved through each interface alike.
    for (auto change : std::vector<std::function<void(QAccessibleTextInterface*)>>{
             [](QAccessibleTextInterface* t) { t->setCursorPosition(1); },
             [](QAccessibleTextInterface* t) { t->setSelection(0, 1, 3); },
             [](QAccessibleTextInterface* t) { t->addSelection(0, 2); },
             [](QAccessibleTextInterface* t) { t->setSelection(1, 0, 2); },
             [](QAccessibleTextInterface* t) { t->removeSelection(0); },
             [](QAccessibleTextInterface* t) { t->scrollToSubstring(0, 2); }}) {
      change(a);
      change(b);
      EXPECT_EQ(a->cursorPosition(), b->cursorPosition());
      EXPECT_EQ(a->selectionCount(), b->selectionCount());
      int s1, e1, s2, e2;
      a->selection(0, &s1, &e1);
      b->selection(0, &s2, &e2);
      EXPECT_EQ(std::make_pair(s1, e1), std::make_pair(s2, e2)) << utf8;
      a->selection(1, &s1, &e1);
      b->selection(1, &s2, &e2);
      EXPECT_EQ(std::make_pair(s1, e1), std::make_pair(s2, e2)) << utf8;
    }
  }
}

TEST_F(EditAccessibleTest, EditsTheTextAsQtsOwnLineEditDoes) {
  EditWindow qts{false};
  QAccessibleInterface* mine = ours.Accessible();
  QAccessibleInterface* theirs = qts.Accessible();
  using Edit = std::function<void(QAccessibleInterface*)>;
  const std::vector<std::pair<Edit, QString>> edits = {
      {[](QAccessibleInterface* i) { i->setText(QA::Value, QStringLiteral("1000")); }, "1000"},
      {[](QAccessibleInterface* i) { i->editableTextInterface()->insertText(4, "5"); }, "10005"},
      {[](QAccessibleInterface* i) { i->editableTextInterface()->insertText(0, "記"); }, "記10005"},
      {[](QAccessibleInterface* i) { i->editableTextInterface()->deleteText(0, 2); }, "0005"},
      {[](QAccessibleInterface* i) { i->editableTextInterface()->replaceText(1, 3, "12 "); },
       "012 5"},
      {[](QAccessibleInterface* i) { i->editableTextInterface()->deleteText(4, 5); }, "012 "},
  };
  for (const auto& [edit, after] : edits) {
    edit(mine);
    edit(theirs);
    EXPECT_EQ(ours.edit->text(), after);
    EXPECT_EQ(qts.edit->text(), after);
  }
}

// Qt's own line edit would pad the text with blanks up to an offset past its end (two thousand
// million of them for the largest); the edit box changes nothing for such an offset.
TEST_F(EditAccessibleTest, EditsOutsideTheTextChangeNothing) {
  QAccessibleEditableTextInterface* editable = ours.Accessible()->editableTextInterface();
  ours.edit->setText(QStringLiteral("64"));
  editable->insertText(INT_MAX, QStringLiteral("x"));
  editable->insertText(3, QStringLiteral("x"));
  editable->insertText(-1, QStringLiteral("x"));
  editable->deleteText(-1, 1);
  editable->deleteText(1, 3);
  editable->deleteText(2, 1);
  editable->replaceText(0, INT_MAX, QStringLiteral("x"));
  editable->replaceText(INT_MIN, 1, QStringLiteral("x"));
  EXPECT_EQ(ours.edit->text(), QStringLiteral("64"));
  editable->insertText(2, QStringLiteral("0"));
  EXPECT_EQ(ours.edit->text(), QStringLiteral("640"));
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  qtbackend::InstallAccessibleFactories();  // as the program's application peer does
  ::testing::InitGoogleTest(&argc, argv);
  Watchdog guard;
  watchdog = &guard;
  const int result = RUN_ALL_TESTS();
  watchdog = nullptr;
  return result;
}
