// SPDX-License-Identifier: GPL-3.0-or-later
// Holds GStreamer's HTTP sources, wherever Qt's GStreamer backend makes them,
// to what the player checked: no redirect of their own (the address they get
// was resolved and checked already) and strict certificate checks.
#pragma once

namespace veltrane {

// Call once GStreamer is loaded (a media player exists). False when it is not:
// then nothing holds the sources, and the player opens no network address.
bool holdGStreamerSources();

}  // namespace veltrane
