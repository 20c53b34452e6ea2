// What the target menu shows and how its motion controls map their values, without JUCE: the
// target list of a menu, the menu built from a snapshot of the listed targets, the move cycle and
// the values a chosen move starts with, and the rate, note and depth mappings of the controls.
#pragma once

#include "editor/ScreenMenuModel.h"

#include <array>
#include <string>
#include <vector>

namespace rsface {

/// Item ids of the target menu: the contract between the menu and its action handler.
namespace menuid {
constexpr int typeMain = 2000;      ///< 2001 + t: type t
constexpr int deleteTargets = 3000;
constexpr int attackDefend = 3001;
constexpr int setMove = 4000;       ///< 4000 + k: move k (reached through cycleMove)
constexpr int cycleMove = 4090;
constexpr int rate = 4100;
constexpr int depth = 4200;
constexpr int noFollow = 4400;
constexpr int dotLock = 4401;
constexpr int eq = 4500;
constexpr int on = 4600;
constexpr int sync = 4700;
} // namespace menuid

/// One listed target as the menu shows it.
struct TargetMenuFacts
{
    int type = -1;          ///< −1 main (or none), 0..18 a type, −2 a value naming none
    bool defend = false;
    bool on = true;
    bool eq = false;
    bool noFollow = false;
    bool synced = true;     ///< "movesync" ≥ 0.5
    int move = 0;           ///< the engine's current move type (above 4 reads as KICK)
    bool bound = false;     ///< bound to a follow track
};

/// Everything the menu is built from. Facts are indexed by target 0..3.
struct TargetMenuInput
{
    std::vector<int> list;                  ///< the listed targets, the menu's own first
    std::array<TargetMenuFacts, 4> facts {};
    std::string band;                       ///< band word of the title
    bool followOn = false;                  ///< "follow" is on: the dot item is offered
    std::array<std::string, 19> typeNames;  ///< upper-case type names by type index
};

/// The targets a menu opened on target i acts on: empty when i is not 0..3 or absent; else i,
/// then (when i is selected and at least two are) every other selected present target in order.
std::vector<int> targetMenuList(int i, const std::array<bool, 4>& present, const std::array<bool, 4>& selected);

/// The whole target menu (empty for an empty list): title, TYPE submenu, motion items, the
/// on/EQ/follow toggles, the dot item while follow is on, attack/defend and delete.
vantle::MenuList buildTargetMenuList(const TargetMenuInput& input);

/// The type groups of the TYPE submenu in order (FOLD, type 4, is never offered).
struct TypeGroup
{
    const char* header;
    std::vector<int> types;
};
const std::vector<TypeGroup>& targetTypeGroups();

// --- Moves ----------------------------------------------------------------------------------
/// "OFF", "SWEEP", "PUMP", "WANDER", "KICK"; above 4 reads as "KICK", below 0 as "OFF".
const char* moveName(int move) noexcept;
/// The move MOVE picks next from current: one forward, or one back with Shift (mod 5).
int nextMove(int current, bool shift) noexcept;
/// A chosen move's legacy rate and depth from the target's current ones.
struct MoveChoice
{
    int move = 0, legacyRate = 4, legacyDepth = 1;
};
/// Move k from cur: the rate stays when k equals cur, else 2 PUMP, 5 WANDER, 1 KICK, 4 otherwise;
/// the depth becomes MID (1) when cur is OFF, else it stays.
MoveChoice chooseMove(int k, int cur, int curRate, int curDepth) noexcept;

// --- Rate, note and depth -------------------------------------------------------------------
/// Tempo in BPM as the conversions use it: 120 for a value that is not finite or not above 0.
double usableTempo(double bpm) noexcept;
/// Rate in Hz of note index (clamped to 0..23) at tempo, clamped to 0.05..20 Hz.
double noteRateHz(int note, double tempoBpm) noexcept;
/// The note whose rate at tempo lies nearest rateHz; the lower index wins a tie.
int nearestMotionNote(double rateHz, double tempoBpm) noexcept;
/// A "movenote" value as an index: rounded, clamped to 0..23 (0 for a value that is not finite).
int noteIndex(double note) noexcept;
/// The RATE control's 0..1 value: note / 23 when synced, else the log position of the rate
/// (clamped to 0.05..20 Hz) between 0.05 and 20 Hz.
double rateControlValue(bool synced, double rateHz, double note) noexcept;
/// Free rate of control value v (clamped to 0..1): 0.05 · 400^v Hz.
double rateFromControl(double v) noexcept;
/// Note index of control value v: v · 23 rounded half away from zero, clamped to 0..23.
int noteFromControl(double v) noexcept;
/// The RATE text: the note's name when synced, else "0.40 HZ" below 1 Hz, "1.0 HZ" from 1 Hz.
std::string rateText(bool synced, double rateHz, double note);
/// The DEPTH text: the percentage rounded half to even, + " %".
std::string depthText(double depthPercent);

} // namespace rsface
