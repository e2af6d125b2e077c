#pragma once
// How long the instant path stays off after an upload error tripped a take's lane.

#include "Transcription/TranscriptionError.h"

#include <QDateTime>

#include <optional>

namespace murvane::InstantPolicy {

// Nothing for transport, implausible-segment, address and token problems (they say nothing about
// the service); "forever" (the distant future) when the service lacks the endpoint (404, 405);
// five minutes for every other error.
std::optional<QDateTime> coolOffUntil(const TranscriptionError &error, const QDateTime &now);

// The point in time that stands for "until the application quits".
QDateTime distantFuture();

} // namespace murvane::InstantPolicy
