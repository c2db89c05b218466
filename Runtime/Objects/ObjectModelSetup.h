#pragma once
// The object model's share of engine start-up and shutdown, in the order the player runs it:
//
//   InitializeObjectModel()          the generated class list, the type records and matrix,
//                                    the message numbering, the manager table's class ids,
//                                    then the class initialisers;
//   InitializeObjectModelGraphics()  the class post-initialisers, then the message table;
//   CleanupObjectModel()             the class cleanups and the message table.
//
// The player's engine initialisation interleaves its own steps between these; tests and tools
// that need the object model without a player call them directly.

void InitializeObjectModel();
void InitializeObjectModelGraphics();
void CleanupObjectModel();
