#pragma once

#include <QString>

// Start-up report until the main window takes over: connect to the amplifier, read its whole image
// and say what came back. Returns a process exit code.
int runLinkReport();

// The report's text for an image read from a device.
QString describeImage(const struct tvam_param &image, int productId);
