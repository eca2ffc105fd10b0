// SPDX-License-Identifier: GPL-3.0-or-later
// Facts about the running build: its identifier, versions, where feedback
// goes and which host publishes its releases. They are compiled in from the
// CMake cache (VELTRANE_IDENTIFIER, VELTRANE_VERSION, VELTRANE_BUILD_NUMBER,
// VELTRANE_FEEDBACK_ADDRESS, VELTRANE_MAKER_HOST); a packager may override
// the feedback address and the maker's host in the settings, per user
// (~/.config/Veltrane/Veltrane.conf) or for the whole system
// (/etc/xdg/Veltrane/Veltrane.conf):
//
//     veltrane.feedback-address=https://example.org/veltrane/feedback
//     veltrane.maker-host=updates.example.org
//
// Example, for `veltrane --version`:
//
//     const BundleInfo bundle = BundleInfo::current();
//     out << "Veltrane " << bundle.versionText() << "\n";   // "Veltrane 0.3.0 (1)"
#pragma once

#include <QString>

#include <optional>

namespace veltrane {

struct BundleInfo {
    // Settings keys a packager may set (plain texts).
    static constexpr const char* feedbackAddressKey = "veltrane.feedback-address";
    static constexpr const char* makerHostKey = "veltrane.maker-host";

    QString identifier;                      // "audio.veltrane.nuvel"
    std::optional<QString> shortVersion;     // e.g. "0.3.0"; none when built without one
    std::optional<QString> buildNumber;      // the build number as written, e.g. "42"
    std::optional<QString> feedbackAddress;  // as configured, unchecked; none when not set
    // Host of the release feed, the release-notes page and the downloads:
    // a host name or address with an optional port ("127.0.0.1:8443").
    QString makerHost;

    // The compiled-in facts alone, without reading any settings (for what
    // must happen before the settings are read, such as the instance lock).
    static BundleInfo builtIn();

    // The compiled-in facts with the settings' overrides. A maker host setting
    // that is not a bare host (with an optional port) is ignored with a warning.
    static BundleInfo current();

    // The build number as a decimal integer (an optional sign, then digits
    // only); 0 when it is missing or does not parse ("1.2" is 0).
    qint64 build() const;

    // "0.3.0 (1)", with "Unknown" for a missing part.
    QString versionText() const;
};

// Whether `text` can stand as the maker's host: a host with an optional port,
// nothing else (no user, path, query or fragment).
bool isValidMakerHost(const QString& text);

// One line naming the operating system and its kernel, e.g.
// "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64".
QString operatingSystemVersion();

}  // namespace veltrane
