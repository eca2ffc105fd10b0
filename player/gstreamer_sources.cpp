// SPDX-License-Identifier: GPL-3.0-or-later
#include "gstreamer_sources.h"

// GLib's headers use "signals" as a name.
#undef signals
#include <glib-object.h>

namespace veltrane {

namespace {

// Turns off automatic redirects and turns on strict certificate checks for elements as they are
// added to GStreamer bins, through a process-wide signal emission hook. holdGStreamerSources
// installs the hook once; from then on elementAdded receives each addition and passes the element
// to setIfPresent, which leaves elements without a writable boolean property of that name
// untouched.
void setIfPresent(GObject* element, const char* name, gboolean value) {
    const GParamSpec* property = g_object_class_find_property(G_OBJECT_GET_CLASS(element), name);
    if (property && property->value_type == G_TYPE_BOOLEAN && (property->flags & G_PARAM_WRITABLE))
        g_object_set(element, name, value, nullptr);
}

// Emission hook of GstBin::element-added: (bin, element).
gboolean elementAdded(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
    if (count < 2 || !G_VALUE_HOLDS_OBJECT(&values[1])) return TRUE;
    GObject* element = G_OBJECT(g_value_get_object(&values[1]));
    if (!element) return TRUE;
    setIfPresent(element, "automatic-redirect", FALSE);
    setIfPresent(element, "ssl-strict", TRUE);
    return TRUE;  // stay installed
}

}  // namespace

bool holdGStreamerSources() {
    static bool installed = false;
    if (installed) return true;
    const GType bin = g_type_from_name("GstBin");
    // Zero means GstBin is not registered yet. Nothing is remembered, so a later call can try
    // again.
    if (bin == 0) return false;
    // A class's signals are created when the class is initialised, so the reference makes sure
    // element-added exists before the lookup.
    gpointer binClass = g_type_class_ref(bin);
    const guint signal = g_signal_lookup("element-added", bin);
    g_type_class_unref(binClass);
    if (signal == 0) return false;
    g_signal_add_emission_hook(signal, 0, elementAdded, nullptr, nullptr);
    installed = true;
    return true;
}

}  // namespace veltrane
