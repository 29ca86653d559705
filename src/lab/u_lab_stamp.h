#pragma once
// The laboratory's stamps printed on calibration protocols: nine variants
// of one round stamp, each turned a little, so printed protocols do not all
// look machine-stamped alike. Drawn here rather than carried as pictures.

#include <QImage>

// Variant 0 to 8 (others are taken modulo 9).
QImage LabStampImage(int variant);
