#pragma once
// The engine classes that the player core implements (the time manager and the settings
// managers it reads), handed to the class registry before the generated class list runs.

void RegisterPlayerClasses();
