/*
 * Covers the engine's base pieces: reference-counted pointers, log capture, affine transforms and
 * file lookup. The pointer tests use an object that counts its living instances, so a leak or an
 * early delete shows up as a wrong number. FileUtils and the working directory are shared by the
 * whole process, so the file tests save what they change and set it back at the end.
 */
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Math.h"
#include "engine/Ref.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <type_traits>

namespace {

// Raises the caller's counter when built and lowers it when destroyed. The int must outlive the
// object, because the destructor writes through the pointer.
struct Counted : zen::Ref {
    explicit Counted(int* alive) : m_alive(alive) { ++*m_alive; }
    ~Counted() override { --*m_alive; }
    int* m_alive;
};

TEST(Ref, LastPointerDeletesAndCopiesShareOwnership)
{
    int alive = 0;
    {
        zen::Ptr<Counted> a = zen::make<Counted>(&alive);
        EXPECT_EQ(a->refCount(), 1);
        {
            // Copying into a pointer to the base class shares the same count instead of starting a
            // second one, so the object is still deleted only once.
            zen::Ptr<zen::Ref> b = a;
            EXPECT_EQ(a->refCount(), 2);
        }
        EXPECT_EQ(alive, 1);
        // A move passes on the reference: a ends up empty and the count stays at 1.
        zen::Ptr<Counted> c = std::move(a);
        EXPECT_FALSE(a);
        EXPECT_EQ(c->refCount(), 1);
    }
    EXPECT_EQ(alive, 0);
}

// `Counted* raw = zen::make<Counted>(...);` would free the object at the semicolon: only a Ptr
// that lives on gives out its raw pointer, and a temporary is still handed to a taking function.
static_assert(!std::is_convertible_v<zen::Ptr<Counted>&&, Counted*>);
static_assert(std::is_convertible_v<zen::Ptr<Counted>&, Counted*>);
// RefArg is the way in for temporaries: it accepts a Ptr that is about to die and converts to the
// base type on the way.
static_assert(std::is_convertible_v<zen::Ptr<Counted>&&, zen::RefArg<zen::Ref>>);

TEST(Ref, ATemporaryHandedToATakingFunctionLivesThroughTheCall)
{
    int alive = 0;
    zen::Ptr<zen::Ref> kept;
    auto take = [&](zen::RefArg<zen::Ref> arg) {
        EXPECT_EQ(alive, 1) << "still alive inside the call";
        // Takes a second reference while the temporary still holds the first. When the temporary
        // dies at the end of the call's full expression, the count falls to 1 and the object lives
        // on in kept.
        kept = zen::Ptr<zen::Ref>(arg.get());
    };
    take(zen::make<Counted>(&alive));
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(kept->refCount(), 1);
    kept = nullptr;
    EXPECT_EQ(alive, 0);
}

TEST(Log, CaptureSeesFormattedLinesAndRestoresSink)
{
    {
        zen::LogCapture capture;
        zen::log("frameSize w = %f h = %f", 640.0, 1136.0);
        // A line of 1000 characters must arrive uncut, so the formatter can't stop at a small
        // fixed buffer.
        zen::log("%s", std::string(1000, 'x').c_str());
        ASSERT_EQ(capture.lines().size(), 2u);
        EXPECT_EQ(capture.lines()[0], "frameSize w = 640.000000 h = 1136.000000");
        EXPECT_EQ(capture.lines()[1].size(), 1000u);
        {
            // Captures nest: while inner exists it takes the lines alone, and its destructor gives
            // the log back to the outer one.
            zen::LogCapture inner;
            zen::log("inner");
            EXPECT_TRUE(inner.contains("inner"));
        }
        zen::log("outer again");
        EXPECT_TRUE(capture.contains("outer again"));
        EXPECT_FALSE(capture.contains("inner"));
    }
}

TEST(AffineTransform, InverseUndoesComposition)
{
    zen::AffineTransform scale{2, 0, 0, 3, 0, 0};
    zen::AffineTransform move{1, 0, 0, 1, 10, -4};
    // then() applies the left transform first: (1, 1) is scaled to (2, 3) and moved to (12, -1).
    // The other order would give (22, -9).
    zen::AffineTransform both = scale.then(move);
    zen::Vec2 p = both.apply(zen::Vec2{1, 1});
    EXPECT_TRUE(p.fuzzyEquals({12, -1}, 1e-5f));
    EXPECT_TRUE(both.inverted().apply(p).fuzzyEquals({1, 1}, 1e-5f));
}

TEST(FileUtils, SearchPathsAndWholeFileRoundTrip)
{
    testsupport::TempDir dir;
    auto& files = zen::FileUtils::instance();
    auto saved = files.searchPaths();
    // The first folder does not exist, so the lookup has to go on to the second.
    files.setSearchPaths({dir.str() + "missing", dir.str()});
    ASSERT_TRUE(zen::FileUtils::writeDataToFile({1, 2, 3}, dir.str() + "blob"));
    EXPECT_EQ(files.fullPathForFilename("blob"), dir.str() + "blob");
    EXPECT_EQ(files.dataFromFile("blob"), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_FALSE(files.dataFromFile("nothing").has_value());
    // Writing does not create missing parent folders; it reports false.
    EXPECT_FALSE(zen::FileUtils::writeDataToFile({1}, dir.str() + "no/such/dir/file"));
    files.setSearchPaths(saved);
}

// A relative data folder is where the files are written and where they are read back, whatever
// the search paths hold.
TEST(FileUtils, ARelativeWritablePathAndFileNameAreTakenFromTheWorkingDirectory)
{
    testsupport::TempDir dir;
    auto& files = zen::FileUtils::instance();
    const auto savedPaths = files.searchPaths();
    const std::string savedWritable = files.writablePath();
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());

    files.setWritablePath("./saves");
    // The relative path is made absolute, loses its dot and gains a closing slash. It is compared
    // with current_path() rather than dir.str(), since the two can differ if the temporary folder
    // is reached through a symbolic link.
    EXPECT_EQ(files.writablePath(), (std::filesystem::current_path() / "saves").string() + "/");
    files.setSearchPaths({dir.str() + "assets/"});
    // Nothing in this test creates the saves folder, and a write does not create parents, so this
    // relies on setWritablePath having made it.
    ASSERT_TRUE(zen::FileUtils::writeDataToFile({7}, "saves/System"));
    EXPECT_EQ(files.dataFromFile("saves/System"), (std::vector<uint8_t>{7}));

    // The working directory goes back first: a saved writable path that is relative would
    // otherwise be resolved inside the temporary folder, which is about to go away.
    std::filesystem::current_path(cwd);
    files.setSearchPaths(savedPaths);
    files.setWritablePath(savedWritable);
}

} // namespace
