// SPDX-License-Identifier: GPL-3.0-or-later
// Lets GStreamer's HTTPS sources in this test process trust one extra
// certificate authority (a local server's throwaway certificate) by handing
// them a CA file as they are added to a pipeline. Production code is left as
// it is: outside tests the system's trust store alone applies.
#pragma once

#include <QString>

namespace veltrane::testing {

// Call after GStreamer is loaded (once a media player exists). Returns false
// when it is not, or when its HTTPS source has no CA file setting.
bool trustCertificateInGStreamerSources(const QString& pemFile);

}  // namespace veltrane::testing
