#ifndef MEDIA_VIDEO_FRAME_H
#define MEDIA_VIDEO_FRAME_H

#include "media/decoded_picture.h"

#include <string>

/// What VideoFrame says of a file that has neither a cover nor a video: not a fault.
const char* const kNoPicture = "has no picture";

/// The picture of a video or a recording: its cover where it has one, else the frame in
/// the middle of its video, turned as the video is shown, scaled to no less than four
/// times `fit`. An error when it has neither (kNoPicture) or when its picture cannot be
/// decoded within the bounds: a frame's size is checked before it is decoded.
/// `fd` is the caller's, the file named `name`.
DecodedPicture VideoFrame(int fd, const std::string& name, const wxSize& fit);

#endif
