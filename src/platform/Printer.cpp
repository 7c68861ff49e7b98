/*
 * Keeps the process-wide printer host in a function-local pointer that SetPrinterHost swaps and
 * GetPrinterHost reads. While that pointer is null, every call goes to a static default host that
 * reports no printers. That default host refuses the dialogs and each job step with a
 * developer-output line. The recording host's out-of-line methods log titles, stretches and ends,
 * and answer by its test switches.
 */
#include "platform/Printer.h"

#include "platform/Debug.h"

namespace tf {

namespace {

class NoPrinterHost final : public PrinterHost {
 public:
  std::vector<std::string> Printers() override { return {}; }
  bool ReadPrinterInfo(TPrinterInfo&) override { return false; }
  int32_t CopyCount() override { return 1; }
  bool RunSetupDialog(WindowHandle) override { return Refuse(); }
  bool RunPrintDialog(WindowHandle) override { return Refuse(); }
  bool BeginJob(const std::string&) override { return Refuse(); }
  bool StretchPicture(const SPrintPixels&, int32_t, int32_t, int32_t, int32_t) override { return Refuse(); }
  bool EndJob() override { return Refuse(); }
  void AbortJob() override {}

 private:
  static bool Refuse() {
    DebugOut("No printer host is installed: nothing was printed.\n");
    return false;
  }
};

NoPrinterHost& DefaultHost() {
  static NoPrinterHost host;
  return host;
}

// Answers a reference so SetPrinterHost can assign through it; null stands for the default host.
PrinterHost*& Current() {
  static PrinterHost* host = nullptr;
  return host;
}

}  // namespace

std::string CutPrinterName(const std::string& name) {
  if (name.size() <= kPrinterNameLimit) return name;
  // Whole UTF-8 characters: the cut never splits one.
  size_t end = 0;
  size_t characters = 0;
  while (end < name.size() && characters < kPrinterNameLimit) {
    const auto c = static_cast<unsigned char>(name[end]);
    // The lead byte sets the step: 0x41 steps 1, 0xC3 steps 2, 0xE2 steps 3, 0xF0 steps 4; each
    // step counts as one character.
    end += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    ++characters;
  }
  // The min keeps a last character whose bytes run past the string's end from overrunning the cut.
  return name.substr(0, std::min(end, name.size()));
}

bool RecordingPrinterHost::ReadPrinterInfo(TPrinterInfo& out) {
  // With no printers, out is left untouched.
  if (printers.empty()) return false;
  out = info;
  return true;
}

bool RecordingPrinterHost::BeginJob(const std::string& title) {
  titles.push_back(title);
  // The title is recorded even when the begin is refused.
  return !refuseBegin;
}

bool RecordingPrinterHost::StretchPicture(const SPrintPixels& picture, int32_t x, int32_t y, int32_t width, int32_t height) {
  stretches.push_back({x, y, width, height, picture.width, picture.height});
  return true;
}

bool RecordingPrinterHost::EndJob() {
  ++ends;
  return !failEnd;
}

PrinterHost* SetPrinterHost(PrinterHost* host) {
  PrinterHost* before = Current();
  Current() = host;
  return before;
}

PrinterHost& GetPrinterHost() { return Current() != nullptr ? *Current() : DefaultHost(); }

bool PrinterHostInstalled() { return Current() != nullptr; }

bool HasPrinter() { return !GetPrinterHost().Printers().empty(); }

}  // namespace tf
