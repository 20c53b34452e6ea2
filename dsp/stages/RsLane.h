// The interface of a lane: a processing unit that stands where a plain stage would stand in the
// drive chain, owns what it needs and knows its own level behaviour. Every operation has a default.
#pragma once

namespace kerv::ravelstrike {

/// A lane of a drive chain. Owned through the base by the lane bank; called only on the thread that
/// runs its chain. Per-sample operations never allocate; channels are selected by channel & 1.
class RsLane
{
public:
    virtual ~RsLane() = default;

    /// Stores the base and processing rates (Hz), designs coefficients, clears state. A re-prepare
    /// at the same rates allocates nothing (it may run on the audio thread).
    virtual void prepare(double sampleRate, double processingRate)
    {
        (void) sampleRate;
        (void) processingRate;
    }
    /// Clears all signal state, never coefficients.
    virtual void reset() {}
    /// Sets the lane's drive from the chain's drive in dB.
    virtual void setDrive(double driveDb) { (void) driveDb; }
    /// Level compensation in dB that brings the output back to the undriven level at a drive in dB.
    virtual double levelAtDrive(double driveDb)
    {
        (void) driveDb;
        return 0.0;
    }
    /// Linear gain for tiny signals at the present settings; read after levelAtDrive.
    virtual double smallSignalGain() const { return 1.0; }
    /// Base-rate filter in front of the oversampled part.
    virtual double pre(int channel, double x)
    {
        (void) channel;
        return x;
    }
    /// pre on both channels of one sample in place, channel 0 first. Default: pre of each.
    virtual void preFrame(double x[2])
    {
        x[0] = pre(0, x[0]);
        x[1] = pre(1, x[1]);
    }
    /// The non-linear part on one sample (base rate, or one oversampled sub-sample).
    virtual double shape(int channel, double x)
    {
        (void) channel;
        return x;
    }
    /// Base-rate filter behind the oversampled part.
    virtual double post(int channel, double x)
    {
        (void) channel;
        return x;
    }
    /// post on both channels of one sample in place, channel 0 first. Default: post of each.
    virtual void postFrame(double x[2])
    {
        x[0] = post(0, x[0]);
        x[1] = post(1, x[1]);
    }
    /// The whole lane on one sample: post(shape(pre(x))).
    virtual double processSample(int channel, double x)
    {
        return post(channel, shape(channel, pre(channel, x)));
    }
    /// Linear colouring of one oversampled sub-sample (not used by this system's chain).
    virtual double preOversampled(int channel, double x)
    {
        (void) channel;
        return x;
    }
    /// Colouring of one oversampled sub-sample of a defended band at the BRUTAL character; usable on
    /// a signal other than the one shape sees.
    virtual double postOversampled(int channel, double x)
    {
        (void) channel;
        return x;
    }
    /// True when postOversampled changes a defended band at the present settings; false when it is
    /// the identity (the chain may then skip the oversampling around it). Default: false, as the
    /// default postOversampled is the identity.
    virtual bool coloursDefendedBand() const { return false; }
    /// postOversampled on four sub-samples of both channels' defended bands (frame[channel][sub-sample]),
    /// in place. Default: postOversampled on channel 0's four sub-samples, then channel 1's.
    virtual void postOversampledFrame(double frame[2][4])
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 4; ++i)
                frame[channel][i] = postOversampled(channel, frame[channel][i]);
    }
    /// Cutoff in Hz of the engine's dry-path tone filter at a drive in dB; 0 asks for none.
    virtual double toneCutoffHz(double driveDb) const
    {
        (void) driveDb;
        return 0.0;
    }
    /// The oversampled part on one base-rate sample of both channels (frame[channel][sub-sample]),
    /// in place. Default: shape on channel 0's four sub-samples, then channel 1's.
    virtual void processFrame(double frame[2][4])
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 4; ++i)
                frame[channel][i] = shape(channel, frame[channel][i]);
    }
    /// Character 0 gentle, 1 normal, 2 brutal. May run on the audio thread: never allocates.
    virtual void setVariant(int character) { (void) character; }
    /// True when the lane makes the gentle and brutal characters itself.
    virtual bool handlesVariant() const { return false; }
    /// Weight of the chain's transient-driven drive offset.
    virtual double variantDynamicsWeight() const { return 1.0; }
    /// Change in dB of the level compensation when the drive moves from driveDb by deltaDb.
    virtual double levelChange(double driveDb, double deltaDb)
    {
        (void) driveDb;
        return deltaDb;
    }
    /// Factor by which the lane scales the drive it is given (it applies it itself).
    virtual double driveScale() const { return 1.0; }
    /// Level compensation in dB for test level 0..2, or their largest (3). Default: levelAtDrive.
    virtual double levelAtDriveFor(double driveDb, int testLevel)
    {
        (void) testLevel;
        return levelAtDrive(driveDb);
    }
    /// Highest drive in dB the lane's level tables cover.
    virtual double maxDriveDb() const { return 48.0; }
};

} // namespace kerv::ravelstrike
