#pragma once
// The main screen of the device the client pretends to be: its bounds in points, its
// scale and whether it is a phone. One place, so that another screen can be tried.

namespace kit {

struct DisplayProfile {
    float widthPoints = 320;
    float heightPoints = 568;
    float scale = 2;
    bool phoneIdiom = true;

    [[nodiscard]] static DisplayProfile& mainScreen()
    {
        static DisplayProfile profile;
        return profile;
    }
};

}
