// SPDX-License-Identifier: Apache-2.0
// The streams of re-encoded pages, made a band at a time while they are
// written: the same pixels give the same bytes whether the file holds them
// in strips or tiles, contiguous or in separate planes, and Group 4 comes
// out as libtiff's own coder writes the whole page (tiffcp -c g4).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "image/flate_encoder.h"
#include "image/image_file.h"
#include "image/tiff_image.h"
#include "support/memory_source.h"

using namespace pellucid;

namespace {

std::string FixtureBytes(const std::string& name) {
    std::ifstream in(std::string(PELLUCID_FIXTURES) + "/images/" + name, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The image stream of the file's first page as the writer gets it.
std::vector<unsigned char> ImageStreamBytes(const std::string& name, bool* made, bool soft_mask = false) {
    pellucid_test::MemorySource bytes(FixtureBytes(name));
    const std::string held = FixtureBytes(name);
    SizedSource source{bytes, static_cast<uint32_t>(held.size())};
    ImagePage page;
    std::string refusal;
    std::vector<unsigned char> out;
    EXPECT_TRUE(ReadImagePage(source, 0, &page, &refusal)) << name << ": " << refusal;
    const ImageStream& s = soft_mask ? page.soft_mask : page.image;
    *made = s.maker != nullptr;
    VectorSink sink(&out);
    EXPECT_TRUE(PutStreamBytes(bytes, s, sink)) << name;
    return out;
}

}  // namespace

TEST(ImageStreams, TheSamePixelsGiveTheSameBytesFromStripsTilesAndPlanes) {
    if (!HaveTiffReader()) GTEST_SKIP() << "this build reads no such TIFF";
    struct Same {
        const char* strips;
        const char* other;
        bool soft_mask;
    };
    const Same same[] = {
        {"rgb-none.tif", "rgb-tiled-lzw.tif", false},    {"rgb-none.tif", "rgb-tiled-256.tif", false},
        {"rgb-none.tif", "rgb-planar-tiled.tif", false}, {"rgb-none.tif", "rgb-planar.tif", false},
        {"gray16-lzw.tif", "gray16-tiled-zip-64.tif", false},
        {"rgba-deflate.tif", "rgba-tiled.tif", false},   {"rgba-deflate.tif", "rgba-tiled.tif", true},
        {"bilevel-none.tif", "bilevel-tiled-g4.tif", false}, {"bilevel-none.tif", "g4-strips.tif", false},
        {"palette-lzw.tif", "palette-tiled.tif", false},
    };
    for (const Same& s : same) {
        bool made_a = false, made_b = false;
        const std::vector<unsigned char> a = ImageStreamBytes(s.strips, &made_a, s.soft_mask);
        const std::vector<unsigned char> b = ImageStreamBytes(s.other, &made_b, s.soft_mask);
        EXPECT_TRUE(made_a && made_b) << s.strips << " and " << s.other << " are re-encoded";
        EXPECT_GT(a.size(), 16u) << s.strips;
        EXPECT_TRUE(a == b) << s.strips << " and " << s.other << (s.soft_mask ? " (soft mask)" : "");
    }
}

TEST(ImageStreams, Group4ComesOutAsLibtiffCodesTheWholePage) {
    if (!HaveTiffReader()) GTEST_SKIP() << "this build reads no such TIFF";
    // im-g4.tif's one strip is ImageMagick's (libtiff's) Group 4 coding of
    // the page; re-encoding the same pixels from PackBits strips and from
    // tiles gives those bytes exactly.
    bool made = false;
    const std::vector<unsigned char> copied = ImageStreamBytes("im-g4.tif", &made);
    EXPECT_FALSE(made) << "a one-strip Group 4 page is copied";
    for (const char* name : {"bilevel-packbits.tif", "bilevel-tiled-g4.tif", "g3-2d-strips.tif"}) {
        const std::vector<unsigned char> coded = ImageStreamBytes(name, &made);
        EXPECT_TRUE(made) << name;
        EXPECT_TRUE(coded == copied) << name << ": " << coded.size() << " bytes, the page's own " << copied.size();
    }
}
