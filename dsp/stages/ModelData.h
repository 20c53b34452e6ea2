// The constant model data of the Saturn, Decap A and J-37 stages (defined in generated/ModelData.cpp)
// and the evaluation of a Saturn curve record, shared by the stage and its tests.
#pragma once

namespace kerv::vesk::modeldata {

inline constexpr int kSaturnModeCount = 4;
inline constexpr int kSaturnMaxSections = 10;
inline constexpr int kSaturnPoints = 513;      ///< table values per curve record
inline constexpr double kSaturnWarp = 3.0;     ///< sinh warp of the table axis
inline constexpr int kSaturnPolyOrder = 8;     ///< polynomial coefficients c0..c7

/// A filter section: type 0 one-pole high-pass, 1 one-pole low-pass, 2 high-pass, 3 low-pass,
/// 4 low shelf, 5 high shelf, 6 peak (other types of 2 or more: low-pass); Hz, dB, Q (shelf slope).
struct SaturnSection { int type; double frequency; double gainDb; double q; };

/// One curve of a Saturn mode, measured at drive position `key`.
struct SaturnCurveRecord
{
    double key;
    double inputGainDb;
    double outputGainDb;
    const double* table;                 ///< kSaturnPoints values from −X to +X on the warped axis
    double poly[kSaturnPolyOrder];       ///< used for |v| < the mode's polynomial limit
};

struct SaturnModel
{
    const char* modelName;
    int preCount;
    SaturnSection pre[kSaturnMaxSections];
    int postCount;
    SaturnSection post[kSaturnMaxSections];
    int recordCount;
    const SaturnCurveRecord* records;
    double halfRange;       ///< X: the table spans −X..X
    double polyLimit;       ///< L
};

extern const SaturnModel kSaturnModels[kSaturnModeCount];

/// The record's curve at v: the polynomial inside ±L, the warped table (continued linearly) outside.
double saturnCurve(const SaturnModel& model, const SaturnCurveRecord& record, double v) noexcept;
/// The record's table alone at v (any v), as used outside ±L.
double saturnTable(const SaturnModel& model, const SaturnCurveRecord& record, double v) noexcept;
/// The record's polynomial alone at v.
double saturnPolynomial(const SaturnCurveRecord& record, double v) noexcept;

inline constexpr int kDecapAPoints = 6001;
inline constexpr double kDecapAInputScale = 1.0920559870223234;
extern const double kDecapAX[kDecapAPoints]; ///< ascending, −4.833..4.833
extern const double kDecapAY[kDecapAPoints];

inline constexpr int kJ37Points = 481;
inline constexpr double kJ37InputGain = 1.9256589855829191;
inline constexpr double kJ37InputScale = 0.1;
inline constexpr const char* kJ37CurveName = "vint_cz4_d05_75"; ///< "Dirtiest, Vintage, 7.5 ips, drive .5"
extern const double kJ37Values[kJ37Points]; ///< on the axis asinh(v·G·0.25/S)/asinh(120)

} // namespace kerv::vesk::modeldata
