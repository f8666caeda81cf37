#include "vm/disk_removal.h"

#include <gtest/gtest.h>

using namespace vellmoor::host_api;

namespace {

const std::filesystem::path kImages = "/var/lib/libvirt/images";

}

TEST(DiskRemoval, RemovesOnlyUnsharedDisksInsideTheImagesDirectory)
{
    struct Case {
        std::string what;
        std::string path;
        std::optional<std::filesystem::path> resolved;
        std::filesystem::path images_dir;
        std::vector<DiskOfOtherDomain> others;
        bool removed;
    };
    const std::string disk = "/var/lib/libvirt/images/web1.qcow2";
    using enum DiskUse;
    const Case cases[] = {
        { "its own disk in the images directory", disk, disk, kImages, {}, true },
        { "a disk in a folder below it", kImages / "web1/root.qcow2", kImages / "web1/root.qcow2", kImages, {}, true },
        { "a file the operator keeps elsewhere", "/data/web1.qcow2", "/data/web1.qcow2", kImages, {}, false },
        { "a folder that merely starts with the same name", "/var/lib/libvirt/images2/web1.qcow2", "/var/lib/libvirt/images2/web1.qcow2", kImages, {}, false },
        { "a link inside that points out", disk, "/data/real.qcow2", kImages, {}, false },
        { "a link outside that points in", "/srv/web1.qcow2", disk, kImages, {}, true },
        { "a path that could not be resolved", disk, std::nullopt, kImages, {}, false },
        { "an images directory that could not be resolved", disk, disk, "", {}, false },
        { "another domain's disk too", disk, disk, kImages, { { "web2", disk, Direct, disk } }, false },
        { "another domain's disk on another path", disk, disk, kImages, { { "web2", "/data/web2.qcow2", Direct, "/data/web2.qcow2" } }, true },
        { "another domain's disk spelled differently", disk, disk, kImages, { { "web2", "/var/lib/libvirt/images/./web1.qcow2", Direct, disk } }, false },
        { "spelled differently, and gone when it was resolved", disk, disk, kImages, { { "web2", "/var/lib/libvirt/images//web1.qcow2", Direct, std::nullopt } }, false },
        { "another domain reaches it through a link", disk, disk, kImages, { { "web2", "/srv/shared.qcow2", Direct, disk } }, false },
        // A template's disk under its clones' overlays.
        { "a clone's backing file", disk, disk, kImages, { { "web1-clone", disk, BackingFile, disk } }, false },
        { "further down a chain: a clone of a clone", disk, disk, kImages,
            { { "web1-clone2", kImages / "web1-clone2-vda.qcow2", Direct, kImages / "web1-clone2-vda.qcow2" },
                { "web1-clone2", kImages / "web1-clone-vda.qcow2", BackingFile, kImages / "web1-clone-vda.qcow2" },
                { "web1-clone2", disk, BackingFile, disk } },
            false },
        { "another domain's chain that ends elsewhere", disk, disk, kImages,
            { { "db1", kImages / "db1.qcow2", Direct, kImages / "db1.qcow2" }, { "db1", kImages / "base.qcow2", BackingFile, kImages / "base.qcow2" } }, true },
    };
    for (const Case& c : cases) {
        DiskRemovalFacts facts { { { c.path, c.resolved } }, c.images_dir, c.others };
        auto removed = removable_disks(facts);
        if (c.removed) {
            ASSERT_EQ(removed.size(), 1u) << c.what;
            EXPECT_EQ(removed[0], *c.resolved) << c.what;
        } else {
            EXPECT_TRUE(removed.empty()) << c.what;
        }
    }
}

TEST(DiskRemoval, KeepsTheDefinitionsOrderAcrossSeveralDisks)
{
    DiskRemovalFacts facts {
        {
            { "/var/lib/libvirt/images/db-data.qcow2", kImages / "db-data.qcow2" },
            { "/var/lib/libvirt/images/base.qcow2", kImages / "base.qcow2" },
            { "/data/db-dump.raw", "/data/db-dump.raw" },
            { "/var/lib/libvirt/images/db-root.qcow2", kImages / "db-root.qcow2" },
        },
        kImages,
        { { "web1", "/var/lib/libvirt/images/base.qcow2", DiskUse::Direct, kImages / "base.qcow2" } },
    };
    EXPECT_EQ(removable_disks(facts), (std::vector<std::filesystem::path> { kImages / "db-data.qcow2", kImages / "db-root.qcow2" }));
}
