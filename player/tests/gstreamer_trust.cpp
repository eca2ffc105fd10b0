// SPDX-License-Identifier: GPL-3.0-or-later
#include "gstreamer_trust.h"

// GLib's headers use "signals" as a name.
#undef signals
#include <glib-object.h>

#include <mutex>
#include <string>

namespace veltrane::testing {

namespace {

std::mutex mutex;
std::string caFile;

// Emission hook of GstBin::element-added: (bin, element).
gboolean elementAdded(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
    if (count < 2 || !G_VALUE_HOLDS_OBJECT(&values[1])) return TRUE;
    GObject* element = G_OBJECT(g_value_get_object(&values[1]));
    if (!element || !g_object_class_find_property(G_OBJECT_GET_CLASS(element), "ssl-ca-file"))
        return TRUE;
    std::lock_guard lock(mutex);
    g_object_set(element, "ssl-ca-file", caFile.c_str(), nullptr);
    return TRUE;  // stay installed
}

}  // namespace

bool trustCertificateInGStreamerSources(const QString& pemFile) {
    static bool installed = false;
    {
        std::lock_guard lock(mutex);
        caFile = pemFile.toStdString();
    }
    if (installed) return true;
    const GType bin = g_type_from_name("GstBin");
    if (bin == 0) return false;
    // Signals of a class exist once the class does.
    gpointer binClass = g_type_class_ref(bin);
    const guint signal = g_signal_lookup("element-added", bin);
    g_type_class_unref(binClass);
    if (signal == 0) return false;
    g_signal_add_emission_hook(signal, 0, elementAdded, nullptr, nullptr);
    installed = true;
    return true;
}

}  // namespace veltrane::testing
