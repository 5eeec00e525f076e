#pragma once

// (e) The print screens against print servers that do not answer: one that
// accepts connections and never answers, one that drops the connection's
// packets, and one that answers after 1.5 s. Each is measured in a child
// process of the bench (libcups keeps its server per thread, for good).
void benchPrintServers(int rounds);

// True in the child process that measures one server.
bool isPrintServerChild();
