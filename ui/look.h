#pragma once

#include <QImage>
#include <QString>

// The folder of the program's own images: data/ beside the executable in a build,
// else the installed data folder, found relative to the executable.
QString program_folder();

// Keeps every factor-th pixel of every factor-th row, starting with the first; no smoothing.
QImage subsample_image(const QImage &image, int factor);
