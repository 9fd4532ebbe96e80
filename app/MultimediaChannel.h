#pragma once
// The log channel of the preview player's records ("app_Multimedia").
namespace Multimedia {

struct MultimediaChannel {
    static const char* name() { return "app_Multimedia"; }
};

}  // namespace Multimedia
