// The scanner's windows: the device list, the options dialog (mode, resolution, area, source) and
// the wait while pages are read, as the scanning session asks for them.
#pragma once
#include <QDialog>
#include <functional>

#include "files/Scanner.h"

class QComboBox;
class QDoubleSpinBox;
class QListWidget;

namespace tf {

class TScanOptionsForm;

class QtScannerUi final : public ScannerUiHost {
 public:
  explicit QtScannerUi(QWidget* owner) : owner_(owner) {}
  int32_t ChooseDevice(const std::vector<SScannerDevice>& devices, int32_t current) override;
  bool RunScanDialog(CScanSession& session) override;
  void WaitForTransfer(CScanSession& session, const std::function<bool()>& finished) override;

 private:
  QWidget* owner_;
};

// The options dialog over the session's options; Scan applies them.
class TScanOptionsForm : public QDialog {
  Q_OBJECT
 public:
  TScanOptionsForm(CScanSession& session, QWidget* parent);
  QComboBox* CmbMode = nullptr;
  QComboBox* CmbSource = nullptr;
  QComboBox* CmbResolution = nullptr;
  QDoubleSpinBox* area[4] = {};  // left, top, right, bottom in mm
  // The area's sides kept within the largest picture at the chosen resolution.
  void LimitArea();
  // Writes the choices into the session; false when one was refused.
  bool Apply();

 private:
  CScanSession& session_;
};

// Tests and the try-out: called with each scanner window just before it runs modally.
void SetScanDialogProbe(std::function<void(QDialog&)> probe);

}  // namespace tf
