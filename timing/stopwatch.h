/// \file
/// The interval timer, the time-stamp counter, and the stopwatch built on
/// them.
#pragma once

#include <cstdint>

#include "machine/machine.h"

namespace orbex {

/// Machine time in interval-timer clocks: the BIOS tick count times 65536
/// plus how far channel 0 has counted down (it runs with divisor 65536).
/// The latched count and the tick count are read with interrupts off, so the
/// two agree and the value never goes backwards.
int64_t PitTime();

/// The processor's time-stamp counter.
int64_t ReadTsc();

/// Measures time in microseconds: on the time-stamp counter when the
/// processor has one (and its clock is known), on the interval timer
/// otherwise.  Counts only between Start and Stop; `accumulated` adds up
/// several runs until Reset.
///
/// The virtual operations are declared in their slot order: Reset, Start,
/// Stop, TotalMicroseconds, LapMicroseconds, Resolution, IsRunning, Delay,
/// WaitUntil, ReadCounter.  Destruction releases nothing.
class Stopwatch {
public:
    /// Chooses the counter from CpuInfo, so it belongs after TimingStartup.
    Stopwatch();

    /// Stops and clears the accumulated time.
    virtual void Reset();
    /// Starts a lap: the counter's value now becomes `start`.
    virtual void Start();
    /// Ends the lap: adds counter - start to `accumulated`; call it once per
    /// Start.
    virtual void Stop();
    /// The accumulated time of the ended laps, in microseconds.
    virtual int64_t TotalMicroseconds();
    virtual int64_t LapMicroseconds();  ///< since the last Start (from 0 after Stop)
    virtual double Resolution();        ///< seconds per unit of the results
    /// True between Start and Stop.
    virtual bool IsRunning();
    /// @{
    /// Start, wait `milliseconds`, Stop, Reset.
    virtual void Delay(uint32_t milliseconds);
    /// Waits until the lap since the last Start reaches `milliseconds`, then
    /// Stop, Reset.
    virtual void WaitUntil(uint32_t milliseconds);
    virtual int64_t ReadCounter();  ///< time-stamp counter or PitTime
    /// @}
    /// Releases nothing.  Virtual, and declared after the ten operations so
    /// that their slots keep their order, for stopwatches of derived types
    /// destroyed as a Stopwatch.
    virtual ~Stopwatch() = default;

    uint8_t running = 0;      ///< 1 between Start and Stop
    int64_t start = 0;        ///< counter value at Start
    int64_t accumulated = 0;  ///< counter ticks
    uint8_t useTsc = 0;       ///< 1 when counting on the time-stamp counter
    uint32_t frequency = 0;   ///< MHz with the time-stamp counter, else machine::kPitHz (channel 0's rate)

protected:
    /// Counter ticks in microseconds, rounded; 0 when the frequency is 0.
    int64_t ToMicroseconds(int64_t ticks) const;

private:
    void WaitForLap(uint32_t milliseconds);
};

}  // namespace orbex
