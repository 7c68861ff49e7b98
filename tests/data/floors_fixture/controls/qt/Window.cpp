// Fixture for the floor checker: Qt in a qt/ subfolder of the controls, and includes of lower floors.
#include <QMainWindow>

#include "document/Layer.h"
#include "raster/qt/ImageView.h"
