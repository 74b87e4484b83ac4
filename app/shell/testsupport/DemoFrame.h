// A frame in design mode on the demo application (made by the demo
// generator in a folder of the test's own), with the per-user folder in
// the test's folder too.  Message boxes are answered by the test.
#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/shell/QelFrame.h"
#include "app/shell/QelProjectWindow.h"
#include "app/shell/QelTableComponent.h"
#include "app/shell/model/QelProject.h"
#include "app/shell/testsupport/ScopedEnv.h"
#include "engine/api/VlnEngineApi.h"
#include "foundation/testsupport/TempDir.h"

// The frame (or a frame class built on it) with its protected calls
// reachable.
template <class Frame = TQelFrame>
class DemoFrameOf : public Frame {
 public:
  using Frame::CloneTableComponent;
  using Frame::FindElementWindow;
};
using DemoFrame = DemoFrameOf<>;

template <class Frame = TQelFrame>
class DemoFrameTestOf : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* bin = std::getenv("VLN_TEST_BIN_DIR");
    QProcess maker;
    maker.start(QString::fromStdString(std::string(bin != nullptr ? bin : ".") + "/tools/vln_make_demo"),
                QStringList{"--rows", "5", QString::fromStdString(demo.Path().string())});
    ASSERT_TRUE(maker.waitForFinished(120000));
    ASSERT_EQ(maker.exitCode(), 0) << maker.readAllStandardError().toStdString();
    VlnStartEngineInterface();
    frame = std::make_unique<DemoFrameOf<Frame>>();
    ASSERT_TRUE(frame->OpenProject(demo.File("Einkauf.VLN"), "", 0));
    ASSERT_NE(frame->Project(), nullptr);
  }
  void TearDown() override {
    if (frame) frame->CloseProject();
    frame.reset();
    VlnEndEngineInterface();
  }

  TQelProjectFamily& Family(const std::string& name) { return *frame->Project()->FindFamilyByName(name); }
  // A job element of the table with that text as its file.
  TQelProjectJob& AddJob(const std::string& table, const std::string& name, const std::string& text) {
    TQelProjectFamily& family = Family(table);
    auto job = std::make_unique<TQelProjectJob>(&family);
    job->Name = name;
    job->FileName = demo.File(name + ".job");
    WriteTestFile(job->FileName, text);
    TQelProjectJob& added = *job;
    family.AddElement(std::move(job));
    // In the tree, as a job of a project is: its editor window can open.
    frame->ProjectWindow()->SetProject(frame->Project());
    return added;
  }

  TempDir config;
  TempDir demo;
  ScopedEnv xdg{"XDG_CONFIG_HOME", config.Path().string()};
  std::unique_ptr<DemoFrameOf<Frame>> frame;
};
using DemoFrameTest = DemoFrameTestOf<>;
