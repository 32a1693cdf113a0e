// Recordings of the display as animated GIFs (KORVITUS_RECORD, and F8 in
// the window), taken on the machine's own clock rather than the host's:
// the iterations of the escape-time loop at the pace (KORVITUS_SPEED, or
// one that shows the default picture in about fifteen seconds), the waits
// for a key and the bells. One key script at one pace gives the same file
// byte for byte on any computer.
//
// The recorder sits between the machine and the front end: it sees every
// key query, waiting read and bell, and the switching off, whichever front
// end it is, and takes a frame when a tick of its clock has gone by or the
// program starts to wait for a key, if the display changed.
#pragma once
#include <string>
#include "frontend/gif_writer.h"

// Reads KORVITUS_RECORD, KORVITUS_RECORD_FPS and KORVITUS_RECORD_SCALE and
// creates the file; throws host_error for a bad value or a file that
// cannot be created.
void record_settings_from_env();
// What KORVITUS_RECORD_FPS and KORVITUS_RECORD_SCALE say (the defaults
// when they are not set).
gif_settings record_settings();

// Puts the recorder between the machine and the front end bound now (once;
// again after another front end was bound) and starts the recording of
// KORVITUS_RECORD.
void record_attach();

// Starts a recording into `path` (which it replaces when it is whole), on
// the machine's thread; false with the reason when it cannot be written.
bool record_start(const std::string& path, const gif_settings& s, std::string& why);
// Ends the recording under way: the screen as it is now is its last frame.
// False when writing it failed (said on standard error).
bool record_stop();
bool record_running();

// F8 in the window: asks the machine's thread to start a recording into
// `path` (a name that nothing has: it is never written over anything), or
// to end the one under way. Any thread; the machine takes it up at its
// next key query, or in record_service.
void record_ask_start(const std::string& path);
void record_ask_stop();
// Takes up what was asked (machine thread), for a front end that rests
// without asking for keys.
void record_service();
// A recording is under way or asked for (any thread), and its file.
bool record_busy();
std::string record_name();

// The pace of the recording's clock when none is set, in iterations a
// second: the default picture of the machine in about fifteen seconds.
long record_default_pace();
