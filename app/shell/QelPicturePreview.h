// The preview beside the picture chooser of the programs: the picture the
// dialog's current file holds, scaled to fit, or nothing for a file that is
// no picture a reader here reads (a sound, a metafile, damaged bytes).
#pragma once

#include <QImage>
#include <QString>

class QFileDialog;
class QLabel;

// The picture in the file: bitmaps, GIF and JPEG through Qt's readers, PCX
// through the components' converter; a null image when it holds none.
QImage QelPreviewImage(const QString& path);

// Adds the preview (a label named "PicturePreview") to a dialog that does
// not use the native one, following its current file.  The label belongs
// to the dialog.
QLabel* QelAddPicturePreview(QFileDialog& dialog);
