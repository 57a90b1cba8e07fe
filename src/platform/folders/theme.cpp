// The colour-scheme preference over D-Bus (the settings portal) and GSettings, through GIO.
#include "platform/folders/theme.hpp"

#include <gio/gio.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace larkspur::platform::folders {
namespace {

std::atomic<std::chrono::milliseconds::rep> g_portal_time_limit{kPortalTimeLimit.count()};
constexpr std::uint32_t kPortalPrefersLight = 2;

template <class T, void (*Free)(T*)>
struct GFree {
    T* pointer = nullptr;
    ~GFree() {
        if (pointer != nullptr) Free(pointer);
    }
};

void free_error(GError* error) { g_error_free(error); }
void free_chars(gchar* text) { g_free(text); }
void free_object(GObject* object) { g_object_unref(object); }
void close_connection(GDBusConnection* connection) {
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
}
void free_variant(GVariant* value) { g_variant_unref(value); }
void free_schema(GSettingsSchema* schema) { g_settings_schema_unref(schema); }

using Error = GFree<GError, free_error>;
using Chars = GFree<gchar, free_chars>;
using Object = GFree<GObject, free_object>;
using Connection = GFree<GDBusConnection, close_connection>;
using Variant = GFree<GVariant, free_variant>;
using Schema = GFree<GSettingsSchema, free_schema>;

// A private connection to the session bus, so that every call sees the environment as it is
// now. Without a bus address nothing is tried: the X11 fallback would start a bus daemon.
GDBusConnection* connect_session_bus() {
    Error error;
    Chars address{g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error.pointer)};
    if (address.pointer == nullptr) return nullptr;
    if (std::string_view(address.pointer).starts_with("autolaunch:")) return nullptr;
    const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                         G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    Error connect_error;
    return g_dbus_connection_new_for_address_sync(address.pointer, flags, nullptr, nullptr, &connect_error.pointer);
}

// org.freedesktop.appearance color-scheme: 0 no preference, 1 dark, 2 light.
std::optional<std::uint32_t> portal_color_scheme() {
    Connection connection{connect_session_bus()};
    if (connection.pointer == nullptr) return std::nullopt;
    Error error;
    Variant reply{g_dbus_connection_call_sync(
        connection.pointer, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
        "org.freedesktop.portal.Settings", "Read", g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"),
        G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, static_cast<int>(g_portal_time_limit.load()), nullptr,
        &error.pointer)};
    if (reply.pointer == nullptr) return std::nullopt;
    // Older portals wrap the value in one variant more than the interface says.
    Variant value{g_variant_get_child_value(reply.pointer, 0)};
    while (g_variant_is_of_type(value.pointer, G_VARIANT_TYPE_VARIANT)) {
        GVariant* inner = g_variant_get_variant(value.pointer);
        g_variant_unref(value.pointer);
        value.pointer = inner;
    }
    if (!g_variant_is_of_type(value.pointer, G_VARIANT_TYPE_UINT32)) return std::nullopt;
    return g_variant_get_uint32(value.pointer);
}

// org.gnome.desktop.interface color-scheme: "default", "prefer-dark" or "prefer-light".
std::optional<std::string> gsettings_color_scheme() {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (source == nullptr) return std::nullopt;
    Schema schema{g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE)};
    if (schema.pointer == nullptr || !g_settings_schema_has_key(schema.pointer, "color-scheme")) {
        return std::nullopt;
    }
    Object settings{G_OBJECT(g_settings_new_full(schema.pointer, nullptr, nullptr))};
    Chars value{g_settings_get_string(G_SETTINGS(settings.pointer), "color-scheme")};
    if (value.pointer == nullptr) return std::nullopt;
    return std::string(value.pointer);
}

}  // namespace

std::chrono::milliseconds portal_time_limit() { return std::chrono::milliseconds(g_portal_time_limit.load()); }

void set_portal_time_limit(std::chrono::milliseconds limit) { g_portal_time_limit.store(limit.count()); }

bool detect_light_theme() {
    if (const auto scheme = portal_color_scheme()) return *scheme == kPortalPrefersLight;
    if (const auto scheme = gsettings_color_scheme()) return *scheme == "prefer-light";
    return false;
}

}  // namespace larkspur::platform::folders
