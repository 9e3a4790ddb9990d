// Engine construction with fake models: the checks, the order in which models and the
// dictionary are loaded, and the order in which they are released on failure and on drop.
#include "ocr/engine_build.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <set>

#include "fixture_images.hpp"

namespace vorx {
namespace {

using Events = std::vector<std::string>;

// A model that logs its own destruction so the tests can see release order. Running it always
// fails, since no test here runs a model.
class FakeModel final : public Model {
public:
    FakeModel(std::string name, Events* events) : name_(std::move(name)), events_(events) {}
    ~FakeModel() override { events_->push_back("drop " + name_); }
    Result<NdArray, OcrError> run(NdArray) override { return Err(OcrError::invalid_input_shape()); }

private:
    std::string name_;
    Events* events_;
};

// Loads fake models named by their paths and logs every load and drop; paths in `missing`
// fail as the MNN loader does.
struct FakeLoader {
    // Loads and drops in the order they happen. Each FakeModel this loader creates writes its drop
    // here through a raw pointer, so the FakeLoader must outlive every model.
    Events events;
    std::set<std::string> missing;

    ModelLoader loader() {
        // The lambda captures this, so it must not be called after the FakeLoader is gone. A
        // missing path is logged as a load before it fails, so the log shows every attempt.
        return [this](const std::string& path) -> Result<std::unique_ptr<Model>, MnnError> {
            events.push_back("load " + path);
            if (missing.count(path)) return Err(MnnError{MnnError::Kind::InterpreterCreation, "Failed to create interpreter"});
            return std::unique_ptr<Model>(std::make_unique<FakeModel>(path, &events));
        };
    }
};

class EngineBuild : public ::testing::Test {
protected:
    // Model paths are det and rec plus the test's dictionary file. With classifiers, doc runs at
    // 224x224 with threshold 0.5, and line at 48x192 with threshold 0.9.
    OcrConfig config(bool with_classifiers) const {
        OcrConfig config = OcrConfig::create("det", "rec", dictionary_);
        if (with_classifiers) {
            config.doc_orientation = OrientationClassifierConfig{"doc", 224, 224, 0.5f};
            config.textline_orientation = TextlineOrientationConfig{"line", 48, 192, 0.9f};
        }
        return config;
    }

    testing::TempDir dir_;
    // dir_ is declared first, so it exists when dictionary_ writes keys.txt into it, holding the
    // lines a and b.
    std::string dictionary_ = dir_.write("keys.txt", {'a', '\n', 'b'});
};

TEST_F(EngineBuild, ChecksThePipelineLimitsBeforeLoadingAnything) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        float min_height, max_side_len, min_side_len;
        const char* message;
    };
    // Only the first failed check is reported: minHeight is checked before maxSideLen, and -0
    // fails "greater than zero". The empty log shows that nothing is loaded when a limit fails.
    const Case cases[] = {
        {"minHeight 0", 0.0f, 2000.0f, 30.0f, "minHeight must be finite and greater than zero"},
        {"only the first failure", -1.0f, nan, 30.0f, "minHeight must be finite and greater than zero"},
        {"maxSideLen infinite", 30.0f, inf, 30.0f, "maxSideLen must be finite and greater than zero"},
        {"minSideLen -0", 30.0f, 2000.0f, -0.0f, "minSideLen must be finite and greater than zero"},
        {"minSideLen above maxSideLen", 30.0f, 30.0f, 31.0f, "minSideLen must be less than or equal to maxSideLen"},
    };
    for (const Case& c : cases) {
        FakeLoader loader;
        OcrConfig bad = config(false);
        bad.pipeline.min_height = c.min_height;
        bad.pipeline.max_side_len = c.max_side_len;
        bad.pipeline.min_side_len = c.min_side_len;
        const auto engine = build_engine(bad, loader.loader());
        ASSERT_FALSE(engine) << c.name;
        EXPECT_EQ(engine.error(), OcrError::preprocess(c.message)) << c.name;
        EXPECT_TRUE(loader.events.empty()) << c.name;
    }

    // The smallest positive float, and minSideLen equal to maxSideLen, sit just inside the limits
    // and must build.
    FakeLoader loader;
    OcrConfig edge = config(false);
    edge.pipeline.min_height = std::numeric_limits<float>::denorm_min();
    edge.pipeline.min_side_len = edge.pipeline.max_side_len;
    EXPECT_TRUE(build_engine(edge, loader.loader()));
}

TEST_F(EngineBuild, LoadsInOrderAndReleasesLatestFirstOnFailure) {
    struct Case {
        const char* name;
        std::set<std::string> missing;
        bool dictionary_missing;
        Events events;
    };
    // Loading runs det, rec, the dictionary, doc, then line, and stops at the first failure.
    // Whatever was already loaded is dropped newest first. Because det's failure stops the first
    // case, the missing dictionary is never reached.
    const Case cases[] = {
        {"detection model missing, dictionary too", {"det"}, true, {"load det"}},
        {"recognition model missing", {"rec"}, false, {"load det", "load rec", "drop det"}},
        {"dictionary missing", {}, true, {"load det", "load rec", "drop rec", "drop det"}},
        {"document classifier missing", {"doc"}, false, {"load det", "load rec", "load doc", "drop rec", "drop det"}},
        {"text-line classifier missing",
         {"line"},
         false,
         {"load det", "load rec", "load doc", "load line", "drop doc", "drop rec", "drop det"}},
    };
    for (const Case& c : cases) {
        FakeLoader loader;
        loader.missing = c.missing;
        OcrConfig cfg = config(true);
        if (c.dictionary_missing) cfg.rec.rec_keys_path = (dir_.path() / "missing.txt").string();
        const auto engine = build_engine(cfg, loader.loader());
        ASSERT_FALSE(engine) << c.name;
        EXPECT_EQ(loader.events, c.events) << c.name;
        // Only the dictionary case has no missing model, so its error is the dictionary's
        // preprocess error. A model failure comes back as the loader's MnnError wrapped in Mnn.
        if (c.missing.empty()) {
            EXPECT_EQ(engine.error(), OcrError::preprocess("failed to open rec_keys_path: No such file or directory (os error 2)"));
        } else {
            EXPECT_EQ(engine.error().debug_string(), "Mnn(InterpreterCreation(\"Failed to create interpreter\"))");
        }
    }
}

TEST_F(EngineBuild, AssemblesTheEngineAndReleasesItInOrder) {
    FakeLoader loader;
    {
        auto engine = build_engine(config(true), loader.loader());
        ASSERT_TRUE(engine) << engine.error().to_string();
        EXPECT_EQ(engine->det.model_path, "det");
        EXPECT_EQ(engine->recognizer.config.model_path, "rec");
        // "blank" and a trailing space frame the two lines of keys.txt.
        EXPECT_EQ(engine->recognizer.dictionary, (std::vector<std::string>{"blank", "a", "b", " "}));
        ASSERT_TRUE(engine->doc_orientation && engine->textline_orientation);
        EXPECT_EQ(engine->doc_orientation->config.input_height, 224);
        const OrientationClassifierConfig& line = engine->textline_orientation->config;
        EXPECT_EQ(line.model_path, "line");
        EXPECT_EQ(line.input_height, 48);
        EXPECT_EQ(line.input_width, 192);
        EXPECT_EQ(line.threshold, 0.9f);
        EXPECT_EQ(loader.events, (Events{"load det", "load rec", "load doc", "load line"}));
        // Cleared so that the log after the scope holds only drops.
        loader.events.clear();
    }
    // A built engine drops its models in load order, unlike the newest-first release on failure.
    EXPECT_EQ(loader.events, (Events{"drop det", "drop rec", "drop doc", "drop line"}));
}

TEST_F(EngineBuild, LeavesOutClassifiersThatAreNotConfigured) {
    FakeLoader loader;
    OcrConfig cfg = config(false);
    cfg.pipeline.line_y_threshold = 0.7f;
    const auto engine = build_engine(cfg, loader.loader());
    ASSERT_TRUE(engine);
    EXPECT_FALSE(engine->doc_orientation);
    EXPECT_FALSE(engine->textline_orientation);
    // A pipeline setting outside the checked limits is carried into the engine as given.
    EXPECT_EQ(engine->pipeline.line_y_threshold, 0.7f);
    EXPECT_EQ(loader.events, (Events{"load det", "load rec"}));
}

} // namespace
} // namespace vorx
