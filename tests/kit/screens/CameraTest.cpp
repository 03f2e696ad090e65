// The image picker's camera: only a Video4Linux2 capture device counts as one, so a
// folder without devices, a plain file named like a device or a device of another kind
// gives no camera, and the picker then offers no camera source; a still from something
// that is no camera fails with the camera's error instead of a picture.

#include "kit/ui/Camera.h"
#include "kit/ui/ImagePickerController.h"
#include "support/Fixture.h"

#include <filesystem>
#include <fstream>

namespace kit {
namespace {

class CameraTest : public zun::test::Fixture {
protected:
    void TearDown() override
    {
        Camera::setDeviceFolder({});
        zun::test::Fixture::TearDown();
    }
};

TEST_F(CameraTest, OnlyACaptureDeviceIsACamera)
{
    auto folder = home() / "dev";
    std::filesystem::create_directories(folder);
    Camera::setDeviceFolder(folder);
    EXPECT_FALSE(Camera::device()) << "an empty folder";

    std::ofstream(folder / "video0") << "not a device";
    std::filesystem::create_symlink("/dev/null", folder / "video1");
    EXPECT_FALSE(Camera::device()) << "a plain file and a device that captures nothing";
    EXPECT_FALSE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::Camera));
    EXPECT_TRUE(ImagePickerController::availableMediaTypesForSourceType(ImagePickerSourceType::Camera).empty());
    EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::SavedPhotosAlbum));

    auto picker = ImagePickerController::create();
    picker->setSourceType(ImagePickerSourceType::Camera);
    picker->takePicture();
    EXPECT_FALSE(picker->isTakingPicture()) << "no camera, no still";
}

TEST_F(CameraTest, AStillFromSomethingThatIsNoCameraFails)
{
    auto still = Camera::takeStill(home() / "no-such-device");
    ASSERT_FALSE(still);
    EXPECT_EQ(still.error().domain, Camera::kErrorDomain);
    EXPECT_NE(still.error().message.find("no-such-device"), std::string::npos);
}

}
}
