// The window caption as the release action sees it, for tests and benchmarks: every caption set,
// in order, optionally into a shared log of events.
#pragma once

#include <string>
#include <vector>

#include "memory/ReleaseMemory.h"

class CaptionRecorder : public CaptionSink {
 public:
  // The caption before any release; "caption <text>" goes to events, if given, at each change.
  explicit CaptionRecorder(std::string initial = "Form1",
                           std::vector<std::string>* events = nullptr)
      : captions{std::move(initial)}, events_(events) {}

  std::string Caption() const override { return captions.back(); }
  void SetCaption(const std::string& caption) override {
    captions.push_back(caption);
    if (events_ != nullptr) events_->push_back("caption " + caption);
  }

  // How many times caption was set.
  int Count(const std::string& caption) const {
    int count = 0;
    for (std::size_t i = 1; i < captions.size(); ++i) count += captions[i] == caption;
    return count;
  }

  std::vector<std::string> captions;  // the initial caption first

 private:
  std::vector<std::string>* events_;
};
