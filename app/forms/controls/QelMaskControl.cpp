// The contracts' published enumerations get their meta-object here.
#include "app/forms/controls/QelMaskControl.h"
#include "moc_QelMaskControl.cpp"
