#pragma once
// The legacy networking's classes (the network manager, 149, and the network view, 148), handed
// to the class registry before the generated class list runs.

void RegisterNetworkingClasses();
