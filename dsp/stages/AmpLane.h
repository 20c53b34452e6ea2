// The lane of the four amp types: the amp model at the oversampled rate with the base-rate input
// high-pass, presence, resonance and DC blocker around it; it makes the gentle and brutal characters
// itself from a modified copy of its amp row.
#pragma once

#include "stages/AmpModel.h"
#include "stages/RsLane.h"

#include <array>

namespace ravelstrike {

/// Lane of one amp type (0 CLEAN, 1 CHIME, 2 STACK, 3 LEAD). Not copyable: the model points at the
/// lane's own row. Audio thread only (or the preparing thread); nothing allocates after construction.
class AmpLane final : public kerv::ravelstrike::RsLane
{
public:
    static constexpr int kMaxSections = 3; ///< brutal equalisers in front of and behind the amp

    /// Builds the lane of an amp type (clamped to 0..3) at the NORMAL character.
    explicit AmpLane(int ampType) noexcept;
    AmpLane(const AmpLane&) = delete;
    AmpLane& operator=(const AmpLane&) = delete;

    void prepare(double sampleRate, double processingRate) override;
    void reset() override;
    void setDrive(double driveDb) override;
    double levelAtDrive(double driveDb) override;
    double smallSignalGain() const override;
    double pre(int channel, double x) override;
    double shape(int channel, double x) override;
    double post(int channel, double x) override;
    /// pre and post of both channels at once, each lane the same operations.
    void preFrame(double x[2]) override;
    void postFrame(double x[2]) override;
    double preOversampled(int channel, double x) override;
    double postOversampled(int channel, double x) override;
    void postOversampledFrame(double frame[2][4]) override;
    bool coloursDefendedBand() const override { return true; }
    void processFrame(double frame[2][4]) override;
    void setVariant(int character) override;
    bool handlesVariant() const override { return true; }
    double variantDynamicsWeight() const override;
    double levelChange(double driveDb, double deltaDb) override;
    double driveScale() const override;

    const AmpModel& model() const noexcept { return amp; }  ///< the amp model, for inspection
    int character() const noexcept { return characterIndex; } ///< 0 gentle, 1 normal, 2 brutal
    int preSectionCount() const noexcept { return preCount; }   ///< brutal input equalisers in use
    int postSectionCount() const noexcept { return postCount; } ///< brutal output equalisers in use
    const AmpBiquad& preSection(int i) const noexcept;  ///< input equaliser i (0..2, clamped)
    const AmpBiquad& postSection(int i) const noexcept; ///< output equaliser i (0..2, clamped)

private:
    void updateBrutalFilters() noexcept;
    void clearSections() noexcept;
    bool usesSections() const noexcept { return characterIndex != 1; }

    AmpModel amp;
    AmpRow ownRow;
    std::array<AmpBiquad, kMaxSections> preSections {};
    std::array<AmpBiquad, kMaxSections> postSections {};
    std::array<std::array<AmpBiquadMemory, 2 * kMaxSections>, 2> sectionMemory {};
    int type;
    int characterIndex = 1;
    int preCount = 0, postCount = 0;
    double sampleRate = 0.0;
    double dcCoefficient = 0.0;
};

} // namespace ravelstrike
