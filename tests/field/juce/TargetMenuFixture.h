// The target menu's test fixture: the rig's real processor and editor, targets placed in the
// parameters, and picks on the open menu as a click would make them.
#pragma once

#include "field/juce/DriveScene.h"

#include "support/EditorRig.h"

#include <gtest/gtest.h>

class TargetMenuScene : public ::testing::Test
{
protected:
    editortest::EditorRig rig;
    RavelStrikeProcessor& processor = *rig.processor;
    DriveScene& scene = *dynamic_cast<DriveScene*> (rig.editor().scene.get());

    void SetUp() override { rig.tick(); }

    /// Target i at hz and db, in the parameters and the scene's parameter-side record.
    void place (int i, double hz, double db)
    {
        scene.writeTargetParameter (i, "focus", hz);
        scene.writeTargetParameter (i, "width", 1.5);
        scene.writeTargetParameter (i, "db", db);
        scene.model().target[static_cast<std::size_t> (i)] = { hz, 1.5, db, 0 };
    }
    vantle::MachineMenu* menu() { return rig.editor().menu.getComponent(); }
    bool menuShows() { return menu() != nullptr && !menu()->model.dismissed && !menu()->model.closing; }
    int rowOf (int id, int level = 0)
    {
        const auto& rows = menu()->model.pages.at (static_cast<std::size_t> (level)).rows;
        for (std::size_t r = 0; r < rows.size(); ++r)
            if (rows[r].itemId == id && rows[r].kind == vantle::MenuEntry::item)
                return static_cast<int> (r);
        return -1;
    }
    std::string rowText (int row, int level = 0) { return menu()->model.pages.at (static_cast<std::size_t> (level)).rows.at (static_cast<std::size_t> (row)).text; }
    /// Picks item id of the open menu's root page as a click would.
    void pick (int id, bool shift = false)
    {
        ASSERT_TRUE (menuShows());
        const int row = rowOf (id);
        ASSERT_GE (row, 0) << "no item " << id;
        menu()->model.shiftHeld = shift;
        menu()->model.pickRow (0, row);
    }
    /// Picks type item id in the TYPE submenu.
    void pickType (int id)
    {
        ASSERT_TRUE (menuShows());
        menu()->model.highlightItem (0, 1);
        ASSERT_GE (menu()->model.pages.size(), 2u);
        const int row = rowOf (id, 1);
        ASSERT_GE (row, 0);
        menu()->model.pickRow (1, row);
    }
    juce::String flash() { return rig.editor().screen.flashText; }
    juce::String undoLabel() { return processor.getUndo().getUndoLabel(); }
    /// Lets the undo history close the step in progress (its quiet period has passed).
    void closeStep() { processor.getUndo().commit(); }
    double param (int i, const char* s) { return scene.readTargetParameter (i, s); }
    /// The engine publishes its move: the command goes through a few blocks.
    void runEngine (const MotionCommand& c)
    {
        processor.pushMotionCommand (c, true);
        rig.runBlocks (4);
    }
};
