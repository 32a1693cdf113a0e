// The host's processor cores that are free now, for the engine's helper
// threads: no period machine had them, so this is a host service, as the
// machine's counters are.
#pragma once

// The cores besides the one this runs on that no other task keeps busy at
// this moment (0 when the host cannot say): a helper thread on a busy core
// would only take turns with what runs there, and the engine would wait
// for it.
int host_idle_cores();
