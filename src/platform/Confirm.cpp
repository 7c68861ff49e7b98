/*
 * Answers confirmation questions through the host held in the slot, or through a fallback host
 * that logs the question and answers from its own scripted host. CautiousAnswer and
 * IsAnswerOfButtons hold the rules. AskConfirm checks every answer against the offered button set
 * and puts the cautious answer in place of any other value, so callers only ever see a button they
 * offered. The scripted host uses up one script entry per question, whether or not that entry is
 * accepted.
 */
#include "platform/Confirm.h"

#include "platform/Debug.h"
#include "platform/HostSlot.h"

namespace tf {
namespace {

// DefaultConfirmHost exposes this host's embedded scripted host, so tests can script answers
// without installing a host of their own.
class DefaultHost final : public ConfirmHost {
 public:
  int32_t AskConfirm(std::string_view text, int32_t buttons) override {
    // %.*s prints exactly text.size() bytes, because a string_view need not end in a null.
    DebugOutF("question: %.*s\n", static_cast<int>(text.size()), text.data());
    return script.AskConfirm(text, buttons);
  }
  ScriptedConfirmHost script;
};

using Slot = HostSlot<ConfirmHost, DefaultHost>;

}  // namespace

int32_t CautiousAnswer(int32_t buttons) {
  switch (buttons) {
    case kButtonsOkCancel:
    case kButtonsYesNoCancel:
    case kButtonsRetryCancel: return kResultCancel;
    case kButtonsYesNo: return kResultNo;
    case kButtonsAbortRetryIgnore: return kResultAbort;
    default: return kResultOk;
  }
}

bool IsAnswerOfButtons(int32_t answer, int32_t buttons) {
  switch (buttons) {
    case kButtonsOkCancel: return answer == kResultOk || answer == kResultCancel;
    case kButtonsAbortRetryIgnore:
      return answer == kResultAbort || answer == kResultRetry || answer == kResultIgnore;
    case kButtonsYesNoCancel: return answer == kResultYes || answer == kResultNo || answer == kResultCancel;
    case kButtonsYesNo: return answer == kResultYes || answer == kResultNo;
    case kButtonsRetryCancel: return answer == kResultRetry || answer == kResultCancel;
    default: return answer == kResultOk;
  }
}

int32_t ScriptedConfirmHost::AskConfirm(std::string_view text, int32_t buttons) {
  int32_t answer = CautiousAnswer(buttons);
  if (!answers_.empty()) {
    // An entry that is not a button of the set is still popped, so it cannot shift onto later
    // questions: script {kResultYes} asked with kButtonsOkCancel gives kResultCancel and leaves
    // the script empty.
    const int32_t scripted = answers_.front();
    answers_.pop_front();
    if (IsAnswerOfButtons(scripted, buttons)) answer = scripted;
  }
  questions_.push_back(AskedQuestion{std::string(text), buttons, answer});
  return answer;
}

ConfirmHost* SetConfirmHost(ConfirmHost* host) { return Slot::Install(host); }
ConfirmHost& GetConfirmHost() { return Slot::Get(); }
ScriptedConfirmHost& DefaultConfirmHost() { return Slot::Default().script; }

int32_t AskConfirm(std::string_view text, int32_t buttons) {
  const int32_t answer = GetConfirmHost().AskConfirm(text, buttons);
  // The check is repeated here because an installed host may return any integer.
  return IsAnswerOfButtons(answer, buttons) ? answer : CautiousAnswer(buttons);
}

int32_t AskYesNoCancel(std::string_view text) { return AskConfirm(text, kButtonsYesNoCancel); }

}  // namespace tf
