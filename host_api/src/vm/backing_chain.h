#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vellmoor::host_api {

// The files of `qemu-img info --backing-chain --output=json`, the image
// first and then each backing file below it. Empty when the text is not
// such an answer.
std::vector<std::string> parse_backing_chain(std::string_view qemu_img_json);

// The image and the files below it, read with qemu-img (a fixed argument
// list, a time limit, and -U so that an image a running guest holds is
// read too). `format` is the driver type the definition names, so that a
// raw image is never probed for a header its guest wrote; empty lets
// qemu-img probe. Just the image itself when the file is missing or
// qemu-img cannot read it.
std::vector<std::string> read_backing_chain(const std::string& image, std::string_view format);

}
