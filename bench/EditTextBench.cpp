// What a screen reader's text queries cost the edit box: the item at, before and after an offset
// by character, word and sentence, on the amount a user types and on a long line, through the
// same accessible interface that assistive technology reads (Qt's offscreen platform).
#include <benchmark/benchmark.h>

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QApplication>
#include <QString>

#include "toolkit/qt/QtBackend.h"

namespace {

// The edit box holding `text`, and its text interface.
struct Edit {
  explicit Edit(const QString& text) {
    widget.setText(text);
    texts = QAccessible::queryAccessibleInterface(&widget)->textInterface();
  }
  qtbackend::EditWidget widget{nullptr};
  QAccessibleTextInterface* texts = nullptr;
};

QString SampleText(int length) {
  // Digits, blanks, Latin words, sentences and Chinese characters, repeated to the length.
  const QString pattern = QStringLiteral("1,000.5 MB 記憶體釋放 done. Next one! ");
  QString text;
  while (text.size() < length) text += pattern;
  return text.left(length);
}

// Every offset from 0 to the end, "at", "before" and "after" in turn, for one kind of item.
void BM_TextItems(benchmark::State& state, QAccessible::TextBoundaryType kind) {
  Edit edit(state.range(0) == 4 ? QStringLiteral("1000") : SampleText(int(state.range(0))));
  const int length = edit.texts->characterCount();
  int start = 0, end = 0, offset = 0, side = 0;
  for (auto _ : state) {
    QString item = side == 0   ? edit.texts->textAtOffset(offset, kind, &start, &end)
                   : side == 1 ? edit.texts->textBeforeOffset(offset, kind, &start, &end)
                               : edit.texts->textAfterOffset(offset, kind, &start, &end);
    benchmark::DoNotOptimize(item.data());
    if (++side == 3) side = 0, offset = offset == length ? 0 : offset + 1;
  }
  state.SetLabel(QString::number(length).toStdString() + " characters");
}

BENCHMARK_CAPTURE(BM_TextItems, character, QAccessible::CharBoundary)->Arg(4)->Arg(200);
BENCHMARK_CAPTURE(BM_TextItems, word, QAccessible::WordBoundary)->Arg(4)->Arg(200);
BENCHMARK_CAPTURE(BM_TextItems, sentence, QAccessible::SentenceBoundary)->Arg(4)->Arg(200);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  qtbackend::InstallAccessibleFactories();  // as the program's application peer does
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
