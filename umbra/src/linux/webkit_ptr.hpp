#pragma once
// Owners for WebKit's reference-counted values that are not GObjects.
#include <webkit2/webkit2.h>

#include "linux/gobject_ptr.hpp"

namespace umbra::gtk {

using FeatureListPtr = GRefPtr<WebKitFeatureList, webkit_feature_list_unref>;
using UserScriptPtr = GRefPtr<WebKitUserScript, webkit_user_script_unref>;

}  // namespace umbra::gtk
