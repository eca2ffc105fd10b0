// SPDX-License-Identifier: GPL-3.0-or-later
// Opening addresses, for tests: records every address and reports the chosen outcome.
#pragma once

#include "workspace.h"

namespace veltrane {

class ScriptedWorkspace : public Workspace {
public:
    bool openUrl(const QUrl& url) override {
        opened_.append(url);
        return succeeds_;
    }

    void setSucceeds(bool succeeds) { succeeds_ = succeeds; }
    const QList<QUrl>& opened() const { return opened_; }

private:
    bool succeeds_ = true;
    QList<QUrl> opened_;
};

}  // namespace veltrane
