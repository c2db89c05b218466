#!/usr/bin/python3
"""Headless player runs of the harness: repeatable frames, and a run against the web-API peer.

    player_runs.py repeatable <scratch> <player> <data folder>...
    player_runs.py web-api <scratch> <player> <data maker> <sounds file>
    player_runs.py title <scratch> <player> <game data maker> <game data folder> <sheet folder>
    player_runs.py tables <scratch> <player> <game data maker> <game data folder> <sheet folder>
    player_runs.py home <scratch> <player> <game data maker> <game data folder> <sheet folder>
    player_runs.py layouts <scratch> <player> <layout showcase data folder>
    player_runs.py online <scratch> <player> <data maker> <sounds file>
    player_runs.py login <scratch> <player> <game data maker> <game data folder> <sheet folder>
    player_runs.py email <scratch> <player> <game data maker> <game data folder> <sheet folder>
    player_runs.py email-kill <scratch> <player> <game data maker> <game data folder> <sheet folder>
    player_runs.py waiting <scratch> <player> <game data maker> <game data folder> <sheet folder>
    player_runs.py practice <scratch> <player> <game data folder>
    player_runs.py damaged-table <scratch> <player> <game data folder>
    player_runs.py damaged <scratch> <player> <game data folder> <serialized-file tool>
    player_runs.py damaged-practice <scratch> <player> <game data folder> <serialized-file tool>
    player_runs.py client-limits <scratch> <player> <game data maker> <game data folder> <sheet folder>
    player_runs.py metal <scratch> <player> <game data maker> <game data folder> <sheet folder>
    player_runs.py battle-camera <scratch> <player> <game data folder>
    player_runs.py online-pair <scratch> <player> <game data maker> <game data folder> <sheet folder>
    player_runs.py online-drop <scratch> <player> <game data maker> <game data folder> <sheet folder>
    player_runs.py language <scratch> <player> <game data maker> <game data folder> <sheet folder>
    player_runs.py stack <scratch> <player> <game data maker> <game data folder> <sheet folder>
    player_runs.py store <scratch> <player> <game data maker> <game data folder> <sheet folder>
    player_runs.py online-room <scratch> <player> <game data maker> <game data folder> <sheet folder>
    player_runs.py qr <scratch> <player> <game data maker> <game data folder> <sheet folder> <QR reader>
    player_runs.py collection <scratch> <player> <game data maker> <game data folder> <sheet folder>
    player_runs.py gallery <scratch> <player> <game data maker> <game data folder> <sheet folder>
    player_runs.py promotion <scratch> <player> <game data maker> <game data folder> <sheet folder>
    player_runs.py guided <scratch> <player> <game data maker> <game data folder> <sheet folder>
    player_runs.py guide-steps <scratch> <player> <game data maker> <game data folder> <sheet folder> <WxH> <language>
    player_runs.py floods <scratch> <player> <game data maker> <game data folder> <sheet folder>
    player_runs.py client-floods <scratch> <player> <game data maker> <game data folder> <sheet folder>
    player_runs.py server-death <scratch> <player> <game data maker> <game data folder> <sheet folder>
    player_runs.py desktop <scratch> <player> <game data folder>
    player_runs.py window <scratch> <player> <game data maker> <game data folder> <sheet folder>
    player_runs.py window-focus <scratch> <player> <game data folder>
    player_runs.py live-invited <scratch> <player> <game data maker> <game data folder> <sheet folder>
    player_runs.py live-share <scratch> <player> <game data maker> <game data folder> <sheet folder> <QR reader>
    player_runs.py window-screens <scratch> <player> <game data maker> <game data folder> <sheet folder>
    player_runs.py window-typing <scratch> <player> <game data maker> <game data folder> <sheet folder>
    player_runs.py live <scratch> <player> <game data maker> <game data folder> <sheet folder>
    player_runs.py live-actions <scratch> <player> <game data maker> <game data folder> <sheet folder>
    player_runs.py live-battle <scratch> <player> <game data maker> <game data folder> <sheet folder>
    player_runs.py live-room <scratch> <player> <game data maker> <game data folder> <sheet folder>
    player_runs.py live-four <scratch> <player> <game data maker> <game data folder> <sheet folder>
    player_runs.py live-guides <scratch> <player> <game data maker> <game data folder> <sheet folder>
    player_runs.py squad-guide <scratch> <player> <game data maker> <game data folder> <sheet folder>
    player_runs.py live-friends <scratch> <player> <game data maker> <game data folder> <sheet folder>
    player_runs.py live-refused <scratch> <player> <game data maker> <game data folder> <sheet folder>
    player_runs.py demo <scratch> <run.sh> <build folder>
    player_runs.py run-players <scratch> <run.sh> <build folder>

repeatable: for each data folder, two runs with the fixed frame time and random seed that follow
one --input script capture identical frames (--capture, --capture-every), the first drawing only
its captures and the second every frame; a run without the two
options still runs. web-api: a test data folder whose configuration URL is the web-API peer's
(https, the test CA) is run headless with the CA in the device profile's trusted certificates:
the peer logs the player's configuration request; without the CA the handshake fails, so the
peer logs nothing: the player's certificate checks stay on.

title: the game's data folder, its web-request host's configuration address turned to the
web-API peer's and its device-only login switch set (the data maker run again over a copy of the
sheet), boots into the title screen: frame 60 with an English and with a Chinese system language
against the goldens, whose key pixels are worked from the sheet (the button's SVG fill where the
sheet places it, each label's colour inside its box), and which differ only inside the labels;
then an input script taps Start against the loopback web-API and game-server peers: the
configuration form's fields arrive in the sheet's order, the game server sees the five cookies
(the device identifier the form sent, the language), and the server's 300 makes the title screen
ask the screen stack for the home page (not built yet: the stack logs the path); the run's frames
match their goldens. With a configuration address where nothing listens, Start ends in the
message box with the localised network-error text; the box takes every tap while it is open (one
where Start lies beneath it changes no pixel), and its Confirm closes it onto the title exactly as
its golden shows it. Each run has its own preference store.
layouts: the layout showcase headless at 960 x 640 (one design pixel a screen pixel, design (x, y)
at touch position (480 + x, 320 - y)) with a fixed frame time, driven by --input files: a card
dragged from one shelf's grid into the other's prints the exact notification order; a flick on
the carousel centres the card its momentum carries to the middle, not the one nearest at the
release; a slow drag of 60 past the page threshold of 50 centres the previous card, though the
centred one is still nearest; the list dragged up by a row and a half and held matches its golden
within 1 per channel, whose key pixels (the rows moved by the drag, clipped by the window) are
worked from the scene's numbers.
online: the online showcase's data folder (the data maker's --online-scene with the loopback game
server's URL) is run headless with the test CA: the scene's script logs in, sends a request with
the waiting indicator that the server holds back, and releases it with a later message; the
indicator (a panel fading a tinted box) is faint at frame 2, opaque at frame 6 and gone at the
last frame, each matching its golden within 1 per channel, whose key pixels are worked from the
scene's numbers here.

login: the game's data folder with the login chooser in use (no device-only login) and every
web reply logged, from a fresh preference store with the fixed frame time against the loopback
web-API and game-server peers: Start opens the login chooser (its two choices at x -180 and 180 in English, three with
the phone in Chinese, each frame against its golden, whose key pixels are worked from the
prefab's numbers); Guest signs in with the device identifier, the game connects with it, the
server's notice shows in the notice window and its Close asks for the home page. A second run
over the same store connects at once with the same identifier. No credential text reaches a log.
email: the same data folder from fresh stores: the chooser's E-mail choice opens the account
form, in English and in Chinese, each against its golden (key pixels from the prefab's numbers:
the background, the Submit and Back fills, the hidden choices' and buttons' places); in English the
typed address is looked up (the peer's account exists), the form turns to its login state (its
golden shows the forgot-password button), the typed password logs in (the login form's fields in
the sheet's order) and the game connects with the account the answer named; in Chinese the looked-up
address's forgot-password button turns the form to its reset state (its golden shows the code field
under its caption) and requests one code. No password is logged.
waiting: the same with the configuration reply held by the peer: the game's waiting indicator is
up over the title (its box, spinner and label against the prefab's numbers) until the reply is
released, then the chooser shows.

practice: the game's data folder from the title with the fixed frame time (0.1 s, so the battle's
minutes of play take a few thousand frames), random seed 7 and the battle trace: the title's
Practice button opens the battle type dialog, its first choice starts practice battle 1 against
the built-in opponent, which plays to its end; the result button finishes it and the title comes
back. The printed battle hash equals tests/Game/practice_battle_hash.txt, two runs and a third on
a Chinese system print the same, and the dialog, battle, result and title frames (the battle and
result frames in both languages) match their goldens within 1 per channel, their key pixels
worked from the prefabs' and the sheet's numbers: the HUD's Menu button clear of the nameplates,
its counters above the cards, the HUD's menu opened (its camera and one quit button inside its
panel), the result banner with its word. A fourth run on the null device
logs the game's entries of the first (the same battle hash) and, tapping Practice again on the
title that came back, starts a second battle. The pace by the battle's clock: the passive battle was lost
within eight minutes, and a fifth run on the null device, whose player chooses the Knight and the
Catapult in turn each round, wins the Easy battle within five.

damaged: copies of the game's data folder with one file damaged, each made from the built file:
level0 by a seeded byte flipper (1 to 8 bytes past the header; the seeds whose runs once ended
with an unhandled exception or a sanitizer build's report), level0 with each of its game objects zeroed in turn, and the
default resources with their type trees damaged. Each runs headless for 60 frames on the null
device and ends by itself with 0 and its closing line, no exception escaping a script and no
report of a sanitizer build: the event camera that damage left without its camera logs its one
line and is disabled, a stored key code out of range is held to the event camera's default with
its one line, and the default resources' reader error and the file's error are each logged once.

damaged-practice: the practice road to the battle's first seconds (Practice, the dialog's first
choice) over copies of the game's data folder: the default resources deleted, emptied, and cut,
1 KiB zeroed and 16 bits flipped at three places (its type trees, its first shader, its font);
and the battle screen's card frame (found in resources.assets by the game object's stored
layout) with its behaviour entry naming no object (the seventh byte of its path id 0xbd, as one
damaged byte of the built file once had it), with its transform entry so, and with its
behaviour entry naming the game object itself. Each run's battle starts and the run ends by
itself with 0 and its closing line, no exception escaping and no sanitizer report; a damaged
entry is left out with its one line, a transform's comes back from the transform first.

client-limits: hostile input below the game against the loopback peers: a preference store whose
saved device identifier is 100,000 characters (refused with one line, the vendor id's own
identifier connects and is kept; the vendor-id file, laid down readable by others, is left 0600);
a 66,000-character display name from the game server, then the pairing (the match connection's
name cookie is cut at the cookie bound); a configuration reply that never ends (the web request
ends at the body limit with the network error, and the run's peak resident size stays within
64 MiB of a run whose reply is short).

client-floods: a game server that floods the client itself (scenario game_client_floods.json):
its ready message's unit table has its header's "name" damaged (refused with its one line; a
second start plays practice to the kept hash); the search is answered by 5,000 error answers of
one key, 5,000 lines said outside any room and 5,000 search starts, its cancel by the server's
death. One box shows the errors' text and one click on its Confirm takes it away, the lobby keeps
eight lines, the matchmaking screen opens once, the lost connection shows one box, taken away by
one click too; the frames equal those of the same road against the server sending each flood
once, and the peak resident size is within 128 MiB of that run's.

server-death: a game server that dies while the player's search waits for its answer (scenario
game_death.json), in English and in Chinese: the refused reconnects bring the title back under
the connection-lost box, and its Confirm gives the bare title of the start (its golden), with no
waiting indicator left over it.

metal: the game's data folder made twice, the second listing Metal first (the data maker's
--metal): with the fixed frame time, the title at frame 60, the home road of the home check against
the loopback peers (its frames every 300 to the home page, the typed name reaching the game
server) and the practice road to a battle frame, on each device, both
folders with anisotropic filtering left to each texture (METAL_MAKER_OPTIONS). Each Metal frame
is within 1 per channel of the OpenGL ES one but for a thousandth of its pixels within 3, and has
no pixel of the error shader's magenta; no run logs "Shader Unsupported".

online-pair: two players at once with the fixed frame time (1/60 s), random seed 7 and the battle
trace, each with its own preference folder (its device identifier laid down first) and input
script, against one web-API peer, one game server (each device its own account; 120 answers 304
and pairs both into one room) and one match server (both seated, the first the authority, three
of its units on the field): Guest, home, the Battle button, the mode menu's first mode; the
first player's matchmaking screen is captured with its clock at 00:00, and its frames wait from
frame 1301 (an input "await") for the pairing; the second player starts once the first has
captured frame 1300, so its search pairs both; each run holds its frames until the match server's
first record and start (--await-answers), so the battle begins at the same frame of each run
whatever the load, and the second player's frames wait from frame 1300 until the match's results
have arrived (an input "await" for the results' key); it is played to its end on both devices (the authority's reports go out as lists, the
second main unit falls, both get the results); each taps its result button and shows the result
screen. Both print a battle hash, the loser's result screen shows the same winner, and the first player's matchmaking, battle and result frames match their goldens, their
key pixels worked from the prefabs' and the sheet's numbers (the result's experience bar at half:
128 of level 16's 120 to 136, after two level fills).
online-drop: the same road; once the first player captured a frame in the battle, the match server
drops both players and refuses their reconnects: the battle is not decided, the home page comes
back with the game-server connection open, and the preferences keep the guest's device account.
online-room: two players through one custom room kept by the game server (scenario
custom_room.json): the second player opens it from the mode menu and takes side B; once it is
seated the first player (the host) starts: the mode menu's custom room, side B, then side A (the
server seats each side's members in its lowest seats), a chat line typed and sent (it comes back
as 336), Start; both count down and only the host sends phase 3, which pairs both into the room's
match, whose battle both start. The two keep step by what each has seen: each host step waits
(an input "await") for the room's answer to the one before, and the second player's frames wait
once it is seated for the start, after its count for the pairing, and at its end for the game
server's status, sent once the host's run is over. The host's count frame (the seats' portraits,
the two-player icon, the chat's lines) and battle frame match their goldens; the second player's
last frame shows the battle's HUD.

stack: the profile road's start to the home page with the fixed frame time over a sheet copy whose Ranking and Options
screens each hold a collider navigation button (a plain collider where the screen draws nothing)
opening the next screen: Ranking, then Options, then Profile stand open over each other. Each
frame shows only the top screen inside its background (key pixels: every widget of the screens
and the page beneath that falls inside the top screen's background, clear of its own widgets,
shows the background's SVG fill); a tap on an empty spot of each top screen over a control
beneath changes no pixel and reaches the peer with nothing (the ranking's only 103 is its first
open's); closing each gives back the frame of the screen beneath exactly as it was.

language: the same start with an English device and the fixed frame time; the home page's Options, the options' Language
list (its entries where the popup list's layout puts them under the button) and its second
language: the options and the page beside it change inside their labels only (the title, the
Language and Disconnect labels among them, and the three toggles' labels), and a restart over the
same preference store opens the options exactly as they showed once the language was picked; there
music is tapped off and on again and the third option on, each toggle's own picture lit or greyed
where its SVG draws it. The list and the picked frames
match their goldens, their key pixels worked from the prefab's numbers.

store: from the title through the chooser's Guest to home (tests/peers/scenarios/store_road.json)
with the fixed frame time: the shop's unit priced beyond the gems (its price in the sheet's
out-of-reach colour, the others in white), whose not-enough-gems box only informs (the day's
reward is claimed and nothing sells gems), the dialog closed onto the shop; the exchange screen with its three offers' icons, the shop's friend
slots bought (one 106 of item 2 for currency A), the friends screen's add panel sending a typed
id (210); once its answer went out the peer pushes a friend invitation (310), whose accept
button (where the bar rests under the 480-high game root) sends 211 with its id. The frames
match their goldens, their key pixels worked from the prefabs' and the SVGs' numbers (an offer's
amount printed no smaller than its price). A room invitation (scenario room_invitation.json)
accepted from the home page sends one 124, and the main page's notice stays over the search that
opens after it.

qr: the same start for a player with a name and an invitation text (scenario qr_share.json) with
the fixed frame time: the home page's gift opens the share screen; Copy shows
the copied toast rising, Save the saved toast, Claim sends 148 without data and the answer's
progress disables the button. The frames match their goldens within 1 per channel; the QR code
read back from each captured frame (velto_qr_read) is the invitation text, upright; the logo's
and the white frame's pixels are worked from the prefab's and the logo SVG's numbers.

guided: a new player (the scenario whole_game.json: no experience, today's daily reward claimed) from
an empty preference store with the fixed frame time (1/60 s), random seed 7 and the battle trace,
against the loopback web-API, game-server and match-server peers: Start and Guest, then guide 1001
online on the home page (step 0 lifts the play button above the dimmed mask), the first guided
battle started by the play button and skipped in step 4, guide 1002's reward popup, its
highlighted play button and the second guided battle skipped in step 3, guide 1003's popup closed
onto the home page; then Battle, the first mode and an online battle against a second headless
player (who has played before: no guide), played to its end. Both runs end by themselves at their
last frame; the first player's "guide-step" lines equal tests/Game/guided_introduction_trace.txt
(hand-written from the guides' step rules), each player prints one battle hash, and the frames of
step 0, the popup, the home page and the online battle match their goldens within 1 per channel,
their key pixels worked from the prefabs' and the sheet's numbers (the mask's black at 0.26 over
the home page's fills, the lifted button undimmed, step 0's hint in its colour over its black
outline; the battle's background and deck cards).

collection: from home (scenario collection_road.json) the squad tab, a reserve unit swapped into
the squad (147), the leader tab, a leader made current (107) and upgraded (108); then a new
account (scenario collection_new_account.json, checked to be the sheet's new account) in English
and Chinese: the squad tab with every owned unit in the squad or the reserve, the list dragged past
its end springing back with the Locked row in view, the leader tab with the King owned and the
Queen locked, and the home page's chat drawer with its field and its own close button; then Start,
the first mode and the search's Escape, which the scenario answers with a closed room: the main
page's notice with its one button (Escape presses it), the main page's entries, and Escape on the
main page going home; key pixels from the sheet's decks, tables and prefab numbers.

live-guides: against the live local servers, an account signed in with its e-mail address plays the
squad guide to its end and the game is killed once the server hears it (109): the done mark is in
the preference file, the server's state keeps the guide in the account's list, and neither the
next start nor a second, new device signing in with the address is guided again; there the wheel
over the squad list scrolls it (the frames differ inside the list's window only).
squad-guide: against the live local servers, a returning guest in English and one in Chinese meet
the squad guide and play it by mouse clicks through the window (squad tab, the reserve card it
points at, Use, a squad card the detail panel covered beside the list): the home page's spot has
the Squad button's shape and its hint covers none of the page's buttons, the reserve step shows
its hint (naming the card's unit) from its start with the squad's first row whole, its pointer
leaves the card's name clear, the swap button's hint names Use and covers no card's name and its
spot has the button's shape, and after Use every squad card shows, the detail panel beneath them;
each swap is kept in the servers' state and the guide finished there.
live-invited: invitations at the window, the other player a client of the live servers beside the
game: an invitation into a room that has closed is withdrawn, its bar gone (Chinese); a sign-in
elsewhere passes the room to the guest, whose chat says so; the host's chat says that her
invitation went out (English).
live-share: the share screen on the live local servers, an English and a Chinese player: its QR
code read back from the frame, the shared text and picture, and the saved photo are the account's
invitation in the device's language; Copy says so; Claim looks disabled.
window-focus: the title at the default window under Xvfb while a window of another program has
the keyboard focus; one click on Practice (real X input: the focus and the button together, as a
click-to-focus window manager hands them on) opens the battle type dialog.
run-players: scripts/run.sh's players beside each other on a build folder of the run's own: a
second run.sh joins the running servers with player 2's game, a second game of player 2 is
refused, and the servers keep running after player 1's game ended until player 2's ends too.
window-screens: a new guest at the default window under Xvfb against the live local servers (its
guides laid down as done), in English and on a Chinese device, every click and key through the
window's queue (screens_steps): the name entry, the daily reward's seven days each drawn in the
currency its row pays, the home page's level, friends online and shortcuts with their own words
and pictures, the profile's counts with their captions and icons, the e-mail form titled for the
account with its status following the fields and its counting Send code looking disabled, the
shop's and the exchange's prices beyond the balance in the sheet's out-of-reach colour, the gems
box closing onto the shop, the exchange's line of what it spent and gained, the squad's caption,
the language list opening on the current language and Escape over it closing the list alone, the
share screen (from the home page's gift) with its balances' icons and its unclaimable Claim looking
disabled, Start opening the battle modes over the home page and the search's Escape landing there,
the friends panel's Edit looking as a live button does, the unknown id's box with its one button;
each text checked by its ink's width in the UI font. The servers keep the day's reward by the
daily table and the exchange by the shop table.
live-actions: two players the test lays down in the live local servers' state (tools/LocalServers,
no scenario), each past the guides, at the fixed frame time: the first claims the daily reward
(day 1's slot highlighted, the reward popup's coin), buys the shop's friend slots and the exchange's
first offer (only the balances and the next price change on screen; the coins label widens by a
digit), asks for the second by the digits of its id, whose run accepts the pushed notice, so the
first one's friends panel lists it (only its count, its first row and the home page's online count
changed); then signs up with an e-mail address from the profile with the verification code the
servers show (their code seed a test aid), which binds the same account (the profile's logged-in
rows), and a second address bound with the account's session token (only the e-mail row changes). The servers' state holds the sheet's sums, one account each, the two friends. After the
password changed elsewhere, a second start's saved log-in is refused with the sheet's wrong-password
text and forgotten: the next Start opens the chooser.
guide-steps: the same new player in a window of the given size and language plays every step of
both guided battles as a player would (GUIDE_STEPS_ROAD: the mask's taps, the cards, two units'
details held open, a marked card each steered round, the free rounds' choices, the danger's tap,
the result buttons and the reward popups): the guide steps follow GUIDE_STEPS_TRACE (each step's
frame from the battle trace's "guide-step-frame" line), each guided battle ends within three
minutes of its clock (its battle-hash line's frames), and in each step's captured frame its hint
is one text (its pixels found by the label's colour over its black outline) inside the view,
clear of every rectangle the step points at and near the nearest of them (a card's hint beside
its card: its nearest edge a few pixels off the card's spot and its middle over the card), worked from the
prefabs' numbers (the play button, nameplates, clock gauge, counters, cards, and the unit details
as the battle screen places them); each arrow's outline ends on the edge of what it points at;
a step the road answers with a tap shows the tap prompt's ink under its hint, and no other step
does; a hint wrapped into lines shows them centred (English wraps one at every size); on the home
page the spot behind the play button has the button's shape and the hint names the button by its
word and covers none of the page's buttons; the battles' end
hints lie on a plate with no side's colour inside (the units stay beneath it); two frames' key
pixels come from the sheet's side colours and sprites (the bars' fills and track, the counters'
captions, both sides on the field) and they match their goldens within 1 per channel.

gallery: the widget gallery (widget_gallery.py: the game's prefabs in a scene of a sheet copy,
built by the data maker; a taken and a free seat and the reward popup filled by its driver at
start; the free seat drawn empty, its plus on the dark ground) headless at 1136 x 640 with the fixed frame time: a tap on the second
tab, the sliding panel (hidden at the start) opened and closed again by its buttons, the dialog's input typed into and
its confirm tapped (without a callback the dialog stays open). The run ends with 0 and logs no
error; the frames match their goldens within 1 per channel, their key pixels worked from the
gallery's and the prefabs' numbers.

desktop: the title headless on the null device, a person's clicks and keys put into the queue of
a window on SDL's dummy driver (window lines): Escape on the title does nothing, a double click on
Practice opens the battle type dialog and presses none of its buttons, Escape closes the dialog,
and Practice and Normal start the run's one battle. window: a new player in a real window at the
default 1024 x 768 under an X server of the check's own (Xvfb; "skipped: ..." where there is
none) against the live local servers, every click and key through the window system's queue: the
e-mail form's address typed, taken back, selected whole and typed over and looked up, Escape, Guest
and the first guide's Play; the frames' key pixels at the window's scale and the field's ink held
to the UI font's widths.

live-battle: two players from empty preference stores (every guide done for the accounts the
live local servers give them) against local_servers.py over a sheet copy whose Queen has 20 hit
points, no armour and no attack and whose units walk four times as fast and strike three times
as often, so that the battle lasts seconds: both sign in as guests and search, are paired, pick
the Archer and the Spearman, and from the first round the match server deploys their units;
the first player's device simulates the battle, its Archers take the Queen. Both devices list
both sides' units and the same results, the servers log the results and the accounts keep the
rewards; the first player's battle frame shows the battle screen and each result screen its
banner and its experience bar at the player's progress in its level (the sheet's level table),
its rewards under its own side's heading and its level over the bar; the second player's report
of the first reaches the match server, is counted on the account and shows received.
live-four: four players of the live local servers, English and Chinese devices, search the 2 vs 2
mode: the servers pair nobody until the fourth searches, and each matchmaking screen, titled for
players, shows four seats and says in its language how many of the four the battle waits for are
searching (the first alone, the second and third beside it); the four are paired into one battle,
the fourth leaves it by its menu and is home at once (the servers count a forfeit, never an
absence), and the other three fight on to the results and their result screens.
live-room: two players against the live local servers (the sheet as it is) through one custom
room: the first opens it and creates it, the second joins; the host takes side B and side A
again and chats, the second leaves, joins again and chats, the host starts, both count down and
start the room's battle. The game server's log holds each step, the host's count frame both
seats and the chat's lines, the second player's frame after its leave the home page.
live-friends: two players of the live local servers, an English and a Chinese device, every tap
a click in the window's queue: the first asks the second by the digits of his id before he is
signed in (its line that the request went out changes nothing else on screen); the second signs
in, lets the request's notice go and accepts the request on his friends panel (its OK and
decline there, then the friend's row); the first gifts him from her panel and he accepts from
the gift's notice (the popup's coin); the first opens a custom room, whose friends button shows
her panel beside the room with his Invite, and his invitation's OK joins him into her room. The
kept state holds both friends, the gift's coins and nothing left to answer; both see the room
of two. Then, with a request and a gift waiting for him, the second signs in, lets both notices
go, disconnects and signs in again: each notice's OK, as its bar comes, answers that notice (the
bar shows its own subject and caption, by the UI font's widths).
live-refused: a request whose sender's friend list is full waits for an English and a Chinese
player of the live local servers; each signs in and clicks the OK of its notice: the servers
refuse the acceptance with their text, which the box shows in the player's language, and the
friends panel still lists the request with its OK and decline; the kept state is unchanged.

Every run has a frame limit and a time limit. A run that captures frames draws only those
(--draw-captures-only: the frames between run in full, their pixels discarded), so the software
renderer's cost is that of the captures; one on the wall clock is paced (--frame-pace) as a
display would pace it, and one on the fixed frame time waits before each frame for the answers it
asked for (--await-answers), so they land in the same frames however loaded the machine is, and
asks for unpaced frames (--frame-pace 0, as a headless player otherwise keeps 60 Hz), but for a live
battle fought to its end, paced at its frame time (the match server's field runs on the wall
clock). Prints "ok"
or the first failure (exit status 1).

Sections: the harness: paths, time limits, running the player; frames against their goldens; the
title screen's, the message box's and the notice window's key pixels; repeatable frames and the
web-API peer; the title road: the patched data, the cached tables, the title screen; the home page:
the guest road, the daily reward, a pushed win; the layout showcase: drags, a flick, the list; the
online showcase's waiting indicator; the login road: title, login chooser, guest sign-in, notice
window, home; the e-mail road: the login chooser's e-mail form, the look-up, the password login; the
game's waiting indicator over the title; practice battles: the battle type dialog, a battle to its
end, its hash; the desktop road: a person's double click and back key, through the window's queue; a
damaged table in the preference store; the Metal device against OpenGL ES: the title, the home road
and a battle frame; the battle camera at 60 fps: practice battle 1 (Show(1)) with drags and a pinch;
the online road: two players, guests, home, the mode menu, matchmaking, one battle; hostile servers:
floods of pushes, messages and units, tables the game cannot read; hostile servers against the
client: error answers, lobby lines, search starts, a death; the custom room: two players, its chat
and its battle; the profile road: the guest's profile, an e-mail sign-in, a new password; the
stacked screens road: Ranking, then Options, then Profile over the home page; the language road: the
options' language chooser, Chinese picked, the game restarted; the store road: exchange, shop
purchase, friend request, a pushed notice answered; a room invitation accepted from the home page;
the share screen: the home page's gift, share screen, copy, save and claim; the unit collection: from the title
to the home page's collection, both tabs; the promotion and the update prompt from the remote
configuration; the guided introduction: a new player from the title through both guided battles
home; every step of both guided battles played, at a window size and in a language; the local
servers in their live mode; a person at the window: a real window under Xvfb against the live local
servers; what the screens' numbers, icons and buttons say, at the window; a live battle between two
players; a player lost in a live battle: its notice, its rejoin or its forfeit, the result road;
friends on the live servers: a request after a new sign-in, a gift, a room invitation; the player's
actions against the live local servers; the collection and a chest against the live local servers;
the finished guides kept: a kill right after one, and a second device; the squad guide as a person
at the window meets it; the headless demo of scripts/run.sh; damaged data folders: flipped bytes,
zeroed game objects, damaged default resources; the client's limits: an overlong device id and name,
an endless reply; main: the runs by name.
"""
import contextlib
import hashlib
import json
import math
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import time

from PIL import Image, ImageChops

# --- the harness: paths, time limits, running the player ------------------------------------------

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import loopback_checks as loopback  # noqa: E402  (puts tools/LocalServers on the path)
import demo_road  # noqa: E402
import game_data  # noqa: E402
# The data builder's image helpers (their colour contrast), after the local servers' modules.
sys.path.append(os.path.join(HERE, "..", "..", "tools", "GameData"))
import png_rgba  # noqa: E402

LOCAL_SERVERS = loopback.PEERS

# The software renderer rasterises on the player's own thread: its worker threads draw the same
# pixels, but they are woken at every frame, drawn or not, and the suite runs many players at once.
os.environ.setdefault("LP_NUM_THREADS", "0")

SHEET_DIR = os.path.join(HERE, "..", "..", "Game", "Content")  # the sheet the peers load

RUN_LIMIT = 420  # seconds a run may take before it counts as hung (a loaded two-core machine, the sanitizers)
# The peers of a run are stopped by it; their own limit only ends them when a run is left hanging,
# and it covers building the run's data folder too (minutes under the sanitizers).
PEER_LIMIT = 2 * RUN_LIMIT
INPUT = "2 touch 1 began 100 100\n4 touch 1 moved 140 120\n6 touch 1 ended 140 120\n8 resign\n9 active\n" \
        "12 resize 480x320\n"


class Failure(Exception):
    pass


# A run on the wall clock (no --frame-time) times its animations and its peers' answers by it; its
# frames are paced at about a display's rate, which undrawn frames would otherwise far outrun.
WALL_CLOCK_PACE = "0.008"


def drawn_captures_only(arguments, await_answers=True):
    """The run's arguments with --draw-captures-only where it captures drawn frames, and a run on
    the wall clock paced; one on the fixed frame time awaits its answers (--await-answers), so
    they land in the same frames however loaded the machine is, unless its peer holds an answer
    back until the run sends something more (await_answers False)."""
    if "--capture" not in arguments or "-null-gfx-device" in arguments:
        return list(arguments)
    paced = "--frame-time" in arguments or "--frame-pace" in arguments
    awaits = await_answers and "--frame-time" in arguments and "--await-answers" not in arguments
    return [*arguments, "--draw-captures-only", *([] if paced else ["--frame-pace", WALL_CLOCK_PACE]),
            *(["--await-answers"] if awaits else [])]


def last_frame_only(arguments, log, await_answers=True):
    """A run that captures nothing draws only its last frame, into a folder beside its log (where
    the run ended, to look at when it fails); the frames before it run in full with their pixels
    discarded, which the software renderer would otherwise rasterise for nothing. One on the wall
    clock is paced, and one on the fixed frame time awaits its answers, as a captured one does
    (drawn_captures_only)."""
    if any(a in arguments for a in ("--capture", "-null-gfx-device")) or "--frames" not in arguments:
        return list(arguments)
    frames = arguments[arguments.index("--frames") + 1]
    return drawn_captures_only([*arguments, "--capture", log + ".last-frame", "--capture-every", frames], await_answers)


def unpaced(arguments):
    """The arguments with --frame-pace 0 unless they set a pace: a headless player runs at a
    display's 60 Hz by default, and a run on the fixed frame time needs no wall clock at all."""
    return list(arguments) if "--frame-pace" in arguments else [*arguments, "--frame-pace", "0"]


def with_own_runtime_folder(environment, log):
    """The environment with a runtime folder of the run's own beside its log (XDG_RUNTIME_DIR,
    private to the user as the XDG rules ask): the audio output's sound-server client keeps its
    files there. Without one it makes a fresh randomly named folder under /tmp for every run whose
    configuration folder is new, and a run with a fixed random seed walks the names every earlier
    seeded run left before it finds a free one."""
    runtime = log + ".runtime"
    os.makedirs(runtime, exist_ok=True)
    os.chmod(runtime, 0o700)
    return dict(environment, XDG_RUNTIME_DIR=runtime)


def run_player(player, arguments, log, environment=None, draw_every_frame=False, await_answers=True):
    # The preference store is the run's own (it lives under the configuration folder): what an
    # earlier run stored, a language or a player name, never reaches another run's frames.
    environment = with_own_runtime_folder(environment or os.environ, log)
    if "XDG_CONFIG_HOME" not in (environment.keys() - os.environ.keys()):
        config = log + ".config"
        shutil.rmtree(config, ignore_errors=True)
        os.makedirs(config)
        environment["XDG_CONFIG_HOME"] = config
    with open(log, "w") as out:
        try:
            aids = arguments if draw_every_frame else last_frame_only(drawn_captures_only(arguments, await_answers), log, await_answers)
            status = subprocess.run([player, "--headless", *unpaced(aids)], stdout=out, stderr=subprocess.STDOUT,
                                    timeout=RUN_LIMIT, env=environment).returncode
        except subprocess.TimeoutExpired:
            raise Failure(f"the run {arguments} passed its time limit")
    if status != 0:
        with open(log) as f:
            raise Failure(f"the run {arguments} ended with {status}:\n{f.read()[-3000:]}")


def script_lines(log):
    """The lines a scene's behaviours print ("Name (Object): ..."), in order."""
    with open(log, errors="replace") as f:
        return [line for line in f if re.match(r"^[A-Za-z]+ \([^)]*\): ", line)]


def frames_of(folder):
    return sorted(name for name in os.listdir(folder) if name.endswith(".png"))


# --- frames against their goldens -----------------------------------------------------------------

def channel_gaps(a, b):
    """Per pixel of two images of one size and mode, the largest gap between their channels (an
    8-bit image), computed by the imaging library rather than pixel by pixel in Python."""
    bands = ImageChops.difference(a, b).split()
    gaps = bands[0]
    for band in bands[1:]:
        gaps = ImageChops.lighter(gaps, band)
    return gaps


def pixels_over(gaps, limit):
    """The (x, y) of every pixel whose gap is above the limit, in row order."""
    width = gaps.size[0]
    marks = gaps.point(lambda v: 255 if v > limit else 0).tobytes()
    return [(m.start() % width, m.start() // width) for m in re.finditer(rb"[^\x00]", marks)]


def frames_within_one(got, want, name, skip=None):
    """No pixel of got more than 1 per channel from want's, but for those skip(x, y) takes."""
    for x, y in pixels_over(channel_gaps(got, want), 1):
        if not (skip and skip(x, y)):
            raise Failure(f"{name}: pixel ({x}, {y}) is {got.getpixel((x, y))}, the golden's {want.getpixel((x, y))}")


def matches_golden(frame, name, key_pixels=None, skip=None):
    """The frame against golden/<name>.png within 1 per channel, after the golden's key pixels
    passed the title screen's checks (title_key_pixels), which are worked from the sheet's numbers;
    pixels (x, y) that skip(x, y) takes are left out. VELTO_WRITE_GOLDENS=1 copies the frame over
    the golden."""
    golden = os.path.join(HERE, "golden", name + ".png")
    if os.environ.get("VELTO_WRITE_GOLDENS") == "1":
        os.makedirs(os.path.dirname(golden), exist_ok=True)
        shutil.copy(frame, golden)
    got, want = Image.open(frame).convert("RGB"), Image.open(golden).convert("RGB")
    (key_pixels or title_key_pixels)(want, name + " (golden)")
    if got.size != want.size:
        raise Failure(f"{name}: the frame is {got.size}, the golden {want.size}")
    frames_within_one(got, want, name, skip)


# --- the title screen's, the message box's and the notice window's key pixels ---------------------

def title_layout():
    """The title screen as the sheet places it: the camera background, the UI root's design
    height, and per widget of the title its design centre, size, colour (0-255) and, for the
    Start button's sprite, the fill colour of its SVG source."""
    scene = loopback.P.sheet["scenes"]["scenes"][0]
    objects = {o["name"]: o for o in scene["objects"]}
    camera = next(o["camera"] for o in scene["objects"] if "camera" in o)
    root = next(o for o in scene["objects"] if "Tarq.UIRoot" in o["components"])
    design = root["fields"]["Tarq.UIRoot"]["designHeight"]

    def centre(name):
        x = y = 0.0
        while name in objects and objects[name].get("parent") != root["name"]:
            x, y = x + objects[name].get("position", [0, 0])[0], y + objects[name].get("position", [0, 0])[1]
            name = objects[name].get("parent")
        return x, y

    def widget(name, kind):
        fields = objects[name]["fields"][kind]
        colour = fields.get("color", {"r": 1, "g": 1, "b": 1, "a": 1})
        return {"centre": centre(name), "size": (fields["width"], fields["height"]),
                "colour": tuple(round(colour[c] * 255) for c in "rgb")}

    start = widget("Start", "Tarq.UISprite")
    sprite = objects["Start"]["fields"]["Tarq.UISprite"]["spriteName"]
    start["fill"] = svg_fill(sprite)
    labels = {name: widget(name, "Tarq.UILabel") for name in ("Title", "StartLabel", "PracticeLabel", "Version", "PlayerName")}
    return tuple(round(c * 255) for c in camera["background"]), design, start, labels


def title_key_pixels(image, name, named=False):
    """The title screen's key pixels at any screen size (the root fits its design inside the
    view, so a design pixel is view_scale screen pixels, the design origin at the centre, y up): the
    background in the corners and just outside the Start button, the button's SVG fill inside it
    left and right of its label, ink of each label's colour inside its box (the player name is
    empty, so its box is bare, unless the player is `named`) and none in the band just above the
    title's box."""
    background, design, start, labels = title_layout()
    width, height = image.size
    k = view_scale(width, height) * 480 / design
    px = image.load()

    def screen(x, y):
        return int(round(width / 2 + x * k)), int(round(height / 2 - y * k))

    def near(a, b, tolerance):
        return all(abs(p - q) <= tolerance for p, q in zip(a, b))

    def expect(point, colour, what, tolerance=1):
        if not near(px[point], colour, tolerance):
            raise Failure(f"{name}: {what} at {point} is {px[point]}, not {colour}")

    for point in ((2, 2), (width - 3, 2), (2, height - 3), (width - 3, height - 3)):
        expect(point, background, "the background")
    (bx, by), (bw, bh) = start["centre"], start["size"]
    for dx, dy in ((-0.375, 0), (0.375, 0), (-0.375, 0.3), (0.375, -0.3)):
        expect(screen(bx + dx * bw, by + dy * bh), start["fill"], "the Start button's fill", 2)
    for x, y in ((bx - bw / 2 - 6, by), (bx + bw / 2 + 6, by), (bx, by + bh / 2 + 6), (bx, by - bh / 2 - 6)):
        expect(screen(x, y), background, "the background beside the Start button")

    def box(label, grow=0):
        (x, y), (w, h) = label["centre"], label["size"]
        left, top = screen(x - w / 2 - grow, y + h / 2 + grow)
        right, bottom = screen(x + w / 2 + grow, y - h / 2 - grow)
        return [(i, j) for j in range(max(top, 0), min(bottom, height)) for i in range(max(left, 0), min(right, width))]

    def blend_of(p, under, colour):
        """p as the label's colour over what is under it: its coverage when the mix fits."""
        span = [c - u for c, u in zip(colour, under)]
        alpha = sum((q - u) * d for q, u, d in zip(p, under, span)) / max(sum(d * d for d in span), 1)
        return alpha if all(abs(q - (u + alpha * d)) <= 12 for q, u, d in zip(p, under, span)) else 0.0

    for label_name, label in labels.items():
        pixels = [px[p] for p in box(label)]
        under = start["fill"] if label_name in ("StartLabel", "PracticeLabel") else background
        inked = [p for p in pixels if not near(p, under, 8)]
        if label_name == "PlayerName" and not named:
            if inked:
                raise Failure(f"{name}: the empty player name's box shows {len(inked)} inked pixels")
            continue
        if len(inked) < 8 * k * k:
            raise Failure(f"{name}: the {label_name} label's box shows {len(inked)} inked pixels")
        # Glyphs scaled down cover few pixels fully: half coverage of the colour is enough.
        if not any(blend_of(p, under, label["colour"]) >= (0.9 if k == 1 else 0.5) for p in inked):
            raise Failure(f"{name}: no pixel of the {label_name} label has its colour {label['colour']}")
    title = labels["Title"]
    (tx, ty), (tw, th) = title["centre"], title["size"]
    for i in range(0, width, 4):
        for offset in (4, 12):
            y = screen(tx, ty + th / 2 + offset)[1]
            if 0 <= y < height and not near(px[i, y], background, 1):
                raise Failure(f"{name}: ink above the title's box at {(i, y)}: {px[i, y]}")


def svg_fill(sprite):
    """The fill colour of a UI sprite's SVG source (0-255)."""
    source = next(s["source"] for a in loopback.P.sheet["sprites"]["atlases"] for s in a["sprites"] if s["name"] == sprite)
    with open(os.path.join(SHEET_DIR, source)) as f:
        fill = re.search(r'fill="#([0-9a-fA-F]{6})"', f.read()).group(1)
    return tuple(int(fill[i:i + 2], 16) for i in (0, 2, 4))


def sprite_format(role):
    """The sprite name the sheet gives a role (sprites.json formats)."""
    return next(f["text"] for f in loopback.P.sheet["sprites"]["formats"] if f["role"] == role)


def box_button(asks=False):
    """The design centre of the message box's confirm: where the prefab lays it beside the cancel
    in a box that asks, in the middle of that row in one that only informs (its one button)."""
    x, y = design_centre(prefab_objects("MessageBox"), "Confirm")
    return (x, y) if asks else (0.0, y)


def message_box_key_pixels(image, name):
    """The message box that only informs over the title or a page (at 640 x 480 one design pixel a
    screen pixel, centred on the root): its background's panel fill inside the box, 480 wide and,
    for a one-line label (height under 50), the least height of 270; its one button, the confirm,
    in the middle of the buttons' row (the button fill beside its label) and the panel's fill
    where the prefab lays the two buttons' outer ends (no cancel beside it); white ink in the text
    label's box."""
    prefab = next(p for p in loopback.P.sheet["prefabs"]["prefabs"] if p["name"] == "MessageBox")
    objects = {o["name"]: o for o in prefab["objects"]}
    width, height = image.size
    px = image.load()
    background = objects["Background"]["fields"]["Tarq.UISprite"]
    panel, button = svg_fill(background["spriteName"]), svg_fill("button")
    w, h = background["width"], 270

    def expect(x, y, colour, what):
        point = design_point(image, x, y)
        if not all(abs(p - q) <= 2 for p, q in zip(px[point], colour)):
            raise Failure(f"{name}: {what} at {point} is {px[point]}, not {colour}")

    for x, y in ((-w / 2 + 30, 0), (w / 2 - 30, 0), (0, h / 2 - 20), (0, -h / 2 + 20)):
        expect(x, y, panel, "the box's background")
    bx, by = box_button()
    bw = objects["Confirm"]["fields"]["Tarq.UISprite"]["width"]
    expect(bx - bw * 0.4, by, button, "the one button")
    expect(bx + bw * 0.4, by, button, "the one button")
    for key in ("Confirm", "Cancel"):
        kx, ky = objects[key]["position"]
        kw = objects[key]["fields"]["Tarq.UISprite"]["width"]
        expect(kx + (1 if kx > 0 else -1) * kw * 0.4, ky, panel, f"the box's background where the {key} stands beside another")
    tx, ty = objects["Text"]["position"]
    tw = objects["Text"]["fields"]["Tarq.UILabel"]["width"]
    k = view_scale(width, height)
    left, top = design_point(image, tx - tw / 2, ty + 12)
    row = [px[left + i, top + j] for i in range(int(tw * k)) for j in range(int(25 * k))]
    if sum(1 for p in row if min(p) > 200) < 20:
        raise Failure(f"{name}: the box's text label shows no white ink")


def asking_box_key_pixels(image, name, text, language="en"):
    """The message box that asks: its OK and its Cancel each where the prefab lays them (the
    button fill at both ends), and its text label holding ink as wide as the text."""
    objects = prefab_objects("MessageBox")
    fill_checks([(x + side * 0.4 * objects[key]["fields"]["Tarq.UISprite"]["width"], y, "button", f"the box's {key}")
                 for key in ("Confirm", "Cancel") for x, y in [design_centre(objects, key)] for side in (-1, 1)])(
        image, name)
    reads(image, f"{name} ({language})", "MessageBox", "Text", text)


def prefab_objects(name):
    return demo_road.prefab_objects(loopback.P.sheet, name)


design_centre = demo_road.design_centre  # an object's design position under its prefab's root


def notice_key_pixels(image, name):
    """The notice window at the centre of a 640 x 480 frame (one design pixel a screen pixel): its
    background's panel fill inside the window away from its text and button, the button fill
    beside the Close label, the background just outside the window, and white ink in the top
    rows of the text label (pivot top, so its box hangs down from its position)."""
    objects = prefab_objects("NoticeWindow")
    width, height = image.size
    px = image.load()
    background = objects["Background"]["fields"]["Tarq.UISprite"]
    panel, button = svg_fill(background["spriteName"]), svg_fill("button")
    w, h = background["width"], background["height"]
    clear = title_layout()[0]

    def expect(x, y, colour, what):
        point = (int(round(width / 2 + x)), int(round(height / 2 - y)))
        if not all(abs(p - q) <= 2 for p, q in zip(px[point], colour)):
            raise Failure(f"{name}: {what} at {point} is {px[point]}, not {colour}")

    # The panel's SVG stroke is 2 of its 64 units wide: about 16 design pixels at this size.
    for x, y in ((-w / 2 + 40, 0), (w / 2 - 40, 0), (-w / 2 + 40, -h / 2 + 40), (w / 2 - 40, h / 2 - 40)):
        expect(x, y, panel, "the window's background")
    for x, y in ((-w / 2 - 6, 0), (w / 2 + 6, 0), (0, -h / 2 - 6)):
        expect(x, y, clear, "the title's background beside the window")
    bx, by = design_centre(objects, "Close")
    bw = objects["Close"]["fields"]["Tarq.UISprite"]["width"]
    expect(bx - bw * 0.4, by, button, "the Close button")
    expect(bx + bw * 0.4, by, button, "the Close button")
    tx, ty = design_centre(objects, "Text")
    tw = objects["Text"]["fields"]["Tarq.UILabel"]["width"]
    band = [px[int(width / 2 + tx - tw / 2 + i), int(height / 2 - ty + j)] for i in range(tw) for j in range(2, 26)]
    # The label's default white over the dark fill: glyphs at 20 pixels are mostly part-covered.
    if sum(1 for p in band if min(p) > 150) < 20:
        raise Failure(f"{name}: the notice text shows no white ink below the top of its label")


def languages_differ_only_in_texts(english, chinese):
    """The two title frames differ inside the title's and the Start label's boxes (other texts)
    and nowhere outside the label boxes."""
    background, design, start, labels = title_layout()
    a, b = Image.open(english).convert("RGB"), Image.open(chinese).convert("RGB")
    width, height = a.size
    k = height / design
    boxes = []
    for label in labels.values():
        (x, y), (w, h) = label["centre"], label["size"]
        boxes.append((width / 2 + (x - w / 2) * k - 1, height / 2 - (y + h / 2) * k - 1,
                      width / 2 + (x + w / 2) * k + 1, height / 2 - (y - h / 2) * k + 1))
    inside = {n: 0 for n in labels}
    for i, j in pixels_over(channel_gaps(a, b), 0):
        hit = [n for n, (l, t, r, bt) in zip(labels, boxes) if l <= i <= r and t <= j <= bt]
        if not hit:
            raise Failure(f"the English and Chinese title frames differ at {(i, j)}, outside every label")
        for n in hit:
            inside[n] += 1
    if not inside["Title"] or not inside["StartLabel"]:
        raise Failure(f"the English and Chinese title frames show the same texts: {inside}")


# --- repeatable frames and the web-API peer -------------------------------------------------------

def repeatable(scratch, player, folders):
    script = os.path.join(scratch, "input.txt")
    with open(script, "w") as f:
        f.write(INPUT)
    for index, data in enumerate(folders):
        captures = []
        for run in range(2):
            capture = os.path.join(scratch, f"data{index}-run{run}")
            # The second run draws every frame: the first's undrawn frames change nothing it captures.
            run_player(player, ["--frames", "24", "--data", data, "--input", script, "--capture", capture,
                                "--capture-every", "3", "--frame-time", "0.25", "--random-seed", "7"],
                       capture + ".log", draw_every_frame=run == 1)
            captures.append(capture)
        # The scenes' scripts print what they do each frame: the same lines, the fixed steps included.
        logs = [script_lines(capture + ".log") for capture in captures]
        if logs[0] != logs[1]:
            raise Failure(f"{data}: the scripts' lines differ between two runs:\n{logs[0]}\n{logs[1]}")
        names = frames_of(captures[0])
        if names != [f"frame_{n:06d}.png" for n in range(3, 25, 3)] or names != frames_of(captures[1]):
            raise Failure(f"{data}: captured {names} and {frames_of(captures[1])}")
        for name in names:
            with open(os.path.join(captures[0], name), "rb") as a, open(os.path.join(captures[1], name), "rb") as b:
                if a.read() != b.read():
                    raise Failure(f"{data}: {name} differs between two runs with the fixed frame time and seed")
        if index == 0:
            matches_golden(os.path.join(captures[0], names[-1]), "game_data_frame_000024")
        # Without the two options the run is the one it always was.
        plain = os.path.join(scratch, f"data{index}-plain")
        run_player(player, ["--frames", "6", "--data", data, "--input", script, "--capture", plain], plain + ".log")
        if len(frames_of(plain)) < 6:
            raise Failure(f"{data}: a plain run captured {frames_of(plain)}")


def web_api(scratch, player, maker, sounds):
    loopback.CERTS[scratch] = loopback.make_certificates(scratch)
    peer = loopback.PeerProcess(scratch, "web_api_peer.py", "web", "web_api.json", ["--limit", str(PEER_LIMIT)])
    remote = loopback.P.remote_config["service"]["address"]
    path = loopback.urllib.parse.urlsplit(remote).path
    try:
        data = os.path.join(scratch, "app", "Data")
        os.makedirs(data)
        shutil.copy(sounds, os.path.join(data, "sharedassets0.resource"))
        base = f"https://127.0.0.1:{peer.port}"
        with open(os.path.join(scratch, "maker.log"), "w") as out:
            if subprocess.run([maker, data, "--analytics", base + path, base + "/collector"], stdout=out,
                              stderr=subprocess.STDOUT, timeout=RUN_LIMIT).returncode != 0:
                raise Failure("the data maker failed")
        script = os.path.join(scratch, "input.txt")
        with open(script, "w") as f:
            f.write(INPUT)
        for trusted in (False, True):
            profile = os.path.join(scratch, f"profile-{trusted}.json")
            with open(profile, "w") as f:
                json.dump({"model": "iPhone8,1", **({"trustedCertificates": "ca.pem"} if trusted else {})}, f)
            documents = os.path.join(scratch, f"documents-{trusted}")
            os.makedirs(documents)
            capture = os.path.join(scratch, f"capture-{trusted}")
            run_player(player, ["--frames", "3000", "--data", data, "--device-profile", profile, "--input", script,
                                "--capture", capture, "--capture-every", "100", "-null-gfx-device", "--frame-time", "0.0166667",
                                "--await-answers"],
                       capture + ".log", dict(os.environ, XDG_DATA_HOME=documents))
            requests = [line for line in peer.lines() if line.get("path", "").startswith(path)]
            if trusted and not requests:
                with open(capture + ".log") as f:
                    raise Failure(f"the configuration request never reached the web-API peer:\n{f.read()[-3000:]}")
            if not trusted and requests:
                raise Failure("a player run without the test CA got through to the peer")
    finally:
        peer.stop()


# --- the title road: the patched data, the cached tables, the title screen ------------------------

TITLE_TAP = "10 touch 1 began 320 240\n12 touch 1 ended 320 240\n"  # the Start button's collider at the centre
# The notice window's Close button (design (0, -130) at 640 x 480), tapped once the window shows.
NOTICE_CLOSE_TAP = "1300 touch 1 began 320 370\n1302 touch 1 ended 320 370\n"


def patched_game_data(scratch, maker, data, sheet, patch, patch_prefabs=None, options=()):
    """A copy of the game's data folder made by the data maker (with its `options`) over a copy of
    the sheet whose scenes file `patch` changed (and its prefabs file `patch_prefabs`, when given)."""
    os.makedirs(os.path.join(scratch, "app"))
    if not game_data.remade(maker, data, sheet, os.path.join(scratch, "app"), patch, patch_prefabs, options):
        raise Failure("the game data maker failed over the patched sheet")
    return os.path.join(scratch, "app", "Data")


def title_data(scratch, maker, data, sheet, configuration_url):
    """A copy of the game's data folder whose first scene's web-request host posts to the peer."""
    def patch(scenes):
        root = next(o for o in scenes["scenes"][0]["objects"] if "Game.WebRequestRunner" in o["components"])
        root.setdefault("fields", {})["Game.WebRequestRunner"] = {"configurationUrl": configuration_url, "deviceLoginOnly": True}
    return patched_game_data(scratch, maker, data, sheet, patch)


def game_and_web_peers(scratch, scenario):
    """The loopback game server with the scenario and the web-API peer whose configuration reply
    names it, over a test CA made in the scratch folder; with the configuration URL."""
    loopback.CERTS[scratch] = loopback.make_certificates(scratch)
    game = loopback.PeerProcess(scratch, "ws_peer.py", "game", scenario, ["--role", "game", "--limit", str(PEER_LIMIT)])
    web = loopback.PeerProcess(scratch, "web_api_peer.py", "web", "web_api.json",
                               ["--game-url", f"wss://127.0.0.1:{game.port}/game", "--limit", str(PEER_LIMIT)])
    path = loopback.urllib.parse.urlsplit(loopback.P.web["configuration_url"]).path
    return game, web, f"https://127.0.0.1:{web.port}{path}"


def language_profile(scratch, language, name=None):
    """A device profile of one system language trusting the test CA ("profile-<language>.json")."""
    profile = os.path.join(scratch, name or f"profile-{language}.json")
    with open(profile, "w") as f:
        json.dump({"model": "iPhone8,1", "languages": [language], "trustedCertificates": "ca.pem"}, f)
    return profile


def english_profile(scratch):
    """An English device profile trusting the test CA."""
    return language_profile(scratch, "en", "profile.json")


def tables(scratch, player, maker, data, sheet):
    """The game server's ready message carries a newer tuning table (scenario game_tables.json):
    after the first run the preference store holds its text, and the second run's connection
    names its digest (the first named the shipped table's). Its daily table, which pays a currency
    of no kind, is refused with one line: the store keeps the shipped one, whose digest both
    connections name."""
    game, web, configuration_url = game_and_web_peers(scratch, "game_tables.json")
    try:
        app = title_data(scratch, maker, data, sheet, configuration_url)
        profile = english_profile(scratch)
        documents, config = os.path.join(scratch, "documents"), os.path.join(scratch, "config")
        os.makedirs(documents)
        os.makedirs(config)
        script = os.path.join(scratch, "tap.txt")
        with open(script, "w") as f:
            f.write(TITLE_TAP)
        with open(os.path.join(loopback.SCENARIOS, "game_tables.json"), encoding="utf-8") as f:
            served = json.load(f)["records"]["table_record"]["Tuning"]
        digests = []
        for run in ("first", "second"):
            before = len([line for line in game.lines() if "open" in line])
            capture = os.path.join(scratch, run)
            run_player(player, ["--frames", "400", "--data", app, "--device-profile", profile, "--input", script,
                                "--frame-time", "0.0166667"],
                       capture + ".log", dict(os.environ, XDG_DATA_HOME=documents, XDG_CONFIG_HOME=config))
            opened = [line for line in game.lines() if "open" in line][before:]
            if len(opened) != 1:
                with open(capture + ".log", errors="replace") as f:
                    raise Failure(f"the {run} run made {len(opened)} connections:\n{f.read()[-3000:]}")
            digests.append(dict(entry.split(":", 1) for entry in opened[0]["cookies"]["table_digests"].split(";")))
        md5 = lambda text: hashlib.md5(text.encode("utf-8")).hexdigest()  # noqa: E731
        # The first connection named the shipped table's digest, the second the served one's.
        if digests[0].get("Tuning") in (None, md5(served)):
            raise Failure(f"the first connection named {digests[0].get('Tuning')} for the shipped tuning table")
        if digests[1].get("Tuning") != md5(served):
            raise Failure(f"the second connection named {digests[1].get('Tuning')}, not the served table's {md5(served)}")
        others = {name: value for name, value in digests[1].items() if name != "Tuning"}
        if others != {name: value for name, value in digests[0].items() if name != "Tuning"}:
            raise Failure(f"tables the server did not send, or that were refused, changed their digests: {digests}")
        with open(os.path.join(scratch, "first.log"), errors="replace") as f:
            refused = [line for line in f if "DailyRewards cannot be used" in line]
        if len(refused) != 1 or "pays 'rubies'" not in refused[0]:
            raise Failure(f"the damaged daily table was refused with the lines {refused}")
        stores = [os.path.join(root, "preferences") for root, _, files in os.walk(config) if "preferences" in files]
        if len(stores) != 1:
            raise Failure(f"the preference stores are {stores}")
        with open(stores[0], errors="replace") as f:
            stored = f.read()
        if "table_Tuning" not in stored or "incomeCap,1234" not in stored:
            raise Failure(f"the preference store lacks the served tuning table:\n{stored[:2000]}")
    finally:
        web.stop()
        game.stop()


def title(scratch, player, maker, data, sheet):
    loopback.CERTS[scratch] = loopback.make_certificates(scratch)
    # The peers last as long as the player may: the road's connection must hold to its last frame.
    game = loopback.PeerProcess(scratch, "ws_peer.py", "game", "game_login.json", ["--role", "game", "--limit", str(PEER_LIMIT)])
    web = loopback.PeerProcess(scratch, "web_api_peer.py", "web", "web_api.json",
                               ["--game-url", f"wss://127.0.0.1:{game.port}/game", "--limit", str(PEER_LIMIT)])
    try:
        path = loopback.urllib.parse.urlsplit(loopback.P.web["configuration_url"]).path
        app = title_data(scratch, maker, data, sheet, f"https://127.0.0.1:{web.port}{path}")
        for language in ("en", "zh-Hans"):
            profile = language_profile(scratch, language)
            documents = os.path.join(scratch, f"documents-{language}")
            os.makedirs(documents)
            capture = os.path.join(scratch, f"title-{language}")
            run_player(player, ["--frames", "60", "--data", app, "--device-profile", profile, "--capture", capture,
                                "--frame-time", "0.0166667", "--random-seed", "7"],
                       capture + ".log", dict(os.environ, XDG_DATA_HOME=documents))
            matches_golden(os.path.join(capture, "frame_000060.png"), f"title_frame_000060_{language}")
        languages_differ_only_in_texts(os.path.join(scratch, "title-en", "frame_000060.png"),
                                       os.path.join(scratch, "title-zh-Hans", "frame_000060.png"))
        script = os.path.join(scratch, "tap.txt")
        with open(script, "w") as f:
            f.write(TITLE_TAP)
        road_script = os.path.join(scratch, "road.txt")
        with open(road_script, "w") as f:
            # Play of the home page lies beneath the daily screen: the screen takes the tap (the
            # main page stays shut, the last frame its golden of the daily screen over home).
            f.write(TITLE_TAP + NOTICE_CLOSE_TAP + tap(2000, *design_centre(prefab_objects("HomePage"), "Play")))
        documents = os.path.join(scratch, "documents-road")
        os.makedirs(documents)
        capture = os.path.join(scratch, "road")
        run_player(player, ["--frames", "2400", "--data", app, "--device-profile", os.path.join(scratch, "profile-en.json"),
                            "--input", road_script, "--capture", capture, "--capture-every", "600",
                            "--frame-time", "0.0166667", "--random-seed", "7"],
                   capture + ".log", dict(os.environ, XDG_DATA_HOME=documents))
        with open(capture + ".log", errors="replace") as f:
            log = f.read()
        posts = [line for line in web.lines() if line.get("method") == "POST" and line.get("path") == path]
        if len(posts) != 1:
            raise Failure(f"the configuration form was posted {len(posts)} times:\n{log[-3000:]}")
        keys = [field["key"] for field in loopback.P.form_roles["server_configuration"]["fields"]]
        fields = dict(posts[0]["fields"])
        if [k for k, _ in posts[0]["fields"]] != keys:
            raise Failure(f"the configuration fields {posts[0]['fields']} are not the sheet's {keys}")
        opened = [line for line in game.lines() if "open" in line]
        if len(opened) != 1:
            raise Failure(f"the game server saw {len(opened)} connections:\n{log[-3000:]}")
        cookies = opened[0]["cookies"]
        if len(cookies) != 5 or cookies["device"] != fields[keys[4]] or not cookies["device"] or \
                cookies["language"] != fields[keys[3]]:
            raise Failure(f"the five cookies {cookies} against the form {fields}")
        home = "No screen to switch to at " + next(page["path"] for page in loopback.P.sheet["scenes"]["pages"] if page["role"] == "home")
        if home in log:
            raise Failure(f"the home page did not open:\n{log[-3000:]}")
        # The server's notice shows in its window over the title until Close, which goes home: the
        # home page, and over it the daily screen of the player's first day.
        for name in frames_of(capture):
            frame = int(name[len("frame_"):-4])
            matches_golden(os.path.join(capture, name), "title_road_" + name[:-4],
                           notice_key_pixels if frame < 1300 else daily_key_pixels)
        # A configuration address where nothing listens: Start ends in the network-error box.
        with socket.socket() as closed:
            closed.bind(("127.0.0.1", 0))
            port = closed.getsockname()[1]
        refused = os.path.join(scratch, "refused")
        os.makedirs(refused)
        app = title_data(refused, maker, data, sheet, f"https://127.0.0.1:{port}{path}")
        documents = os.path.join(refused, "documents")
        os.makedirs(documents)
        capture = os.path.join(refused, "frames")
        # The open box takes every tap: one where Start lies beneath it (a second request would fail
        # into a second box) changes nothing; then its own Confirm closes it onto the bare title.
        box = prefab_objects("MessageBox")
        refused_script = os.path.join(refused, "taps.txt")
        with open(refused_script, "w") as f:
            f.write(TITLE_TAP + tap(200, 0, -20) + tap(300, *box_button()))
        run_player(player, ["--frames", "360", "--data", app, "--device-profile", os.path.join(scratch, "profile-en.json"),
                            "--input", refused_script, "--capture", capture, "--capture-every", "90", "--frame-time", "0.0166667"],
                   capture + ".log", dict(os.environ, XDG_DATA_HOME=documents))
        with open(capture + ".log", errors="replace") as f:
            log = f.read()
        if "No message box to show" in log:
            raise Failure(f"the network-error box has no prefab:\n{log[-3000:]}")
        frame = os.path.join(capture, "frame_000180.png")
        message_box_key_pixels(Image.open(frame).convert("RGB"), "the network-error box")
        matches_golden(frame, "title_network_error_frame_000180", message_box_key_pixels)
        matches_golden(os.path.join(capture, "frame_000270.png"), "title_network_error_frame_000180", message_box_key_pixels)
        matches_golden(os.path.join(capture, "frame_000360.png"), "title_frame_000060_en")
    finally:
        web.stop()
        game.stop()


# --- the home page: the guest road, the daily reward, a pushed win --------------------------------

# The first visit from the title (640 x 480, a design pixel a screen pixel, design (x, y) at
# (320 + x, 240 - y)): Start and the login chooser's Guest, then the name entry's input, a typed
# name and Confirm, then Start on the home page (the battle modes' menu over it), the menu's
# close, and the locked chest of the home page's second slot.
HOME_GUEST = 300  # the chooser is up by then (its golden in the login run); the rest of the road follows it
# The name typed into the name entry: Latin-1, Greek and Hebrew letters and an emoji (a character
# beyond the basic plane, two UTF-16 units), which reach the server exactly as typed.
HOME_NAME = "Zo\u00eb \u03a9\u05e9\u05dc\u05d5\u05dd\U0001F600"
HOME_ROAD = TITLE_TAP + f"{HOME_GUEST} touch 1 began 140 230\n{HOME_GUEST + 2} touch 1 ended 140 230\n" + "".join(
    f"{int(frame) + HOME_GUEST} {rest}\n" for frame, rest in (line.split(" ", 1) for line in (
        "400 touch 1 began 320 200", "402 touch 1 ended 320 200", f"410 text {HOME_NAME}", "420 text done",
        "700 touch 1 began 420 320", "702 touch 1 ended 420 320",
        "950 touch 1 began 320 140", "952 touch 1 ended 320 140",
        "1210 touch 1 began 460 140", "1212 touch 1 ended 460 140",
        "1250 touch 1 began 245 403", "1252 touch 1 ended 245 403")))
HOME_FRAMES = tuple(frame + HOME_GUEST for frame in (600, 900, 1200, 1500))


def home_points(frame):
    """Design points of the frame's bare fills, each with the sprite whose SVG fill shows there:
    the name entry's panel and its Confirm button; the home page's panel and its Play button; the
    battle modes' menu (its panel and mode buttons) over the home page's panel; the home page's
    chest window slid in beside the slot, held on the page (its centre at x -120, no lower than
    half the page's 460 less half its height)."""
    name = prefab_objects("NameEntryScreen")
    home = prefab_objects("HomePage")
    menu = prefab_objects("MatchModeMenu")

    def beside(objects, button, dx):
        x, y = design_centre(objects, button)
        return (x + dx * objects[button]["fields"]["Tarq.UISprite"]["width"], y, "button")
    frame -= HOME_GUEST  # the road's steps after the guest sign-in
    if frame == 600:
        return [(-200, -110, "panel"), (200, 110, "panel"), beside(name, "NameConfirm", -0.4), beside(name, "NameConfirm", 0.4)]
    if frame == 900:
        return [(-280, -130, "panel"), (280, -130, "panel"), beside(home, "Play", -0.4), beside(home, "Play", 0.4),
                beside(home, "Battle", -0.4), beside(home, "Battle", 0.4)]
    if frame == 1200:
        # The menu's panel where the home page's Exchange button lies beneath it, and its mode buttons.
        ex, ey = design_centre(home, "Exchange")
        mw = menu["MatchModeMenu"]["fields"]["Tarq.UISprite"]["width"]
        return [(-280, -130, "panel"), (-mw / 2 + 20, ey, "panel"), beside(menu, "Mode1", -0.4), beside(menu, "Mode1", 0.4),
                beside(menu, "Mode2", -0.4), beside(menu, "Mode2", 0.4)]
    window = home["ChestWindow"]["fields"]["Tarq.UISprite"]
    reach = 460 / 2 - window["height"] / 2
    window_y = max(-reach, min(reach, design_centre(home, "Cell1")[1]))
    # The window's panel over the Leaders and Squad buttons it slid over, inside its edges.
    points = [(x, y, "panel") for x, y in (design_centre(home, "LeaderTab"), (-120 + window["width"] / 2 - 40, design_centre(home, "TeamTab")[1]))
              if abs(y - window_y) < window["height"] / 2 - 30]
    return points + [(280, -130, "panel"), beside(home, "Play", -0.4)]


# Where a currency icon's SVG fill shows, as a share of the icon's size from its centre: the
# coin's face beside its bar, the gem's middle.
ICON_FILL_AT = {"icon_coins": (-10 / 32, 0), "icon_gems": (0, 0)}


def daily_slot_pictures(owned=()):
    """The design point and colour of each reward slot's picture on the daily screen of a player
    who owns none of the reward units but `owned` (the grid's children in table order): a unit the
    player lacks shows its card, its library's body in the library's colour; any other slot its
    amount's currency icon (the Rewards table's sprite of the row's currency), in its SVG fill."""
    objects = prefab_objects("DailyRewardScreen")
    grid = next(iter(objects.values()))["fields"]["Game.DailyRewardScreen"]["grid"][1:]
    slots = [o for o in objects.values() if o.get("parent") == grid]
    colours = {library["unit"]: library["colour"] for atlas in loopback.P.sheet["sprites"]["atlases"]
               for library in atlas.get("libraries", []) if "unit" in library}
    sprites = {row["key"]: row["sprite"] for row in sheet_rows("Rewards")}
    pictures = []
    for i, row in enumerate(sorted(sheet_rows("DailyRewards"), key=lambda r: r["day"])):
        icon = slots[i]["fields"]["Game.DailyRewardSlot"]["iconSprite"][1:].split(":")[0]
        x, y = design_centre(objects, icon)
        if row["unit"] >= 0 and row["unit"] not in owned:
            hex_colour = colours[row["unit"]].lstrip("#")
            pictures.append(((x, y), tuple(int(hex_colour[k:k + 2], 16) for k in (0, 2, 4)), f"day {i + 1}'s unit"))
        else:
            sprite, size = sprites[row["currency"]], objects[icon]["fields"]["Tarq.UISprite"]["width"]
            dx, dy = ICON_FILL_AT[sprite]
            pictures.append(((x + dx * size, y + dy * size), svg_fill(sprite), f"day {i + 1}'s {row['currency']}"))
    return pictures


def daily_key_pixels(image, name, owned=()):
    """The daily screen at the centre of a 640 x 480 frame: its panel's fill away from the reward
    slots and texts, the Claim button's fill beside its label, and each slot's picture: the unit
    reward the player does not own (`owned`) in its unit's colour, else its currency's icon."""
    objects = prefab_objects("DailyRewardScreen")
    width, height = image.size
    px = image.load()
    claim = design_centre(objects, "DailyClaim")
    claim_width = objects["DailyClaim"]["fields"]["Tarq.UISprite"]["width"]
    points = [(-250, 100, svg_fill("panel"), "panel"), (-250, -100, svg_fill("panel"), "panel"),
              (claim[0] - 0.4 * claim_width, claim[1], svg_fill("button"), "button"),
              (claim[0] + 0.4 * claim_width, claim[1], svg_fill("button"), "button")]
    points += [(x, y, colour, what) for (x, y), colour, what in daily_slot_pictures(owned)]
    for x, y, colour, what in points:
        point = (int(round(width / 2 + x)), int(round(height / 2 - y)))
        if not all(abs(p - q) <= 2 for p, q in zip(px[point], colour)):
            raise Failure(f"{name}: the daily screen's {what} at {point} is {px[point]}, not {colour}")


def home_key_pixels_of(frame):
    def check(image, name):
        width, height = image.size
        px = image.load()
        for x, y, sprite in home_points(frame):
            point = (int(round(width / 2 + x)), int(round(height / 2 - y)))
            colour = svg_fill(sprite)
            if not all(abs(p - q) <= 2 for p, q in zip(px[point], colour)):
                raise Failure(f"{name}: the {sprite} fill at {point} is {px[point]}, not {colour}")
    return check


def home(scratch, player, maker, data, sheet):
    """From a fresh preference store: Start opens the login chooser, whose Guest signs in with the
    device identifier; the server's player has no name, so the name entry opens over the home page; a typed name is sent (102) and the
    server's acceptance closes it on the home page; its Start opens the battle modes' menu over
    it (the next battle, not the main page), whose close closes it, and the home page's locked
    chest opens the chest panel. The frames at fixed frames match their goldens. Then a won battle's
    chest pushed while a returning player's home page is up (pushed_win)."""
    loopback.CERTS[scratch] = loopback.make_certificates(scratch)
    # The peers last as long as the player may (a loaded machine runs the frames slowly).
    game = loopback.PeerProcess(scratch, "ws_peer.py", "game", "home_road.json", ["--role", "game", "--limit", str(PEER_LIMIT)])
    web = loopback.PeerProcess(scratch, "web_api_peer.py", "web", "web_api.json",
                               ["--game-url", f"wss://127.0.0.1:{game.port}/game", "--limit", str(PEER_LIMIT)])
    try:
        path = loopback.urllib.parse.urlsplit(loopback.P.web["configuration_url"]).path
        app = login_data(scratch, maker, data, sheet, f"https://127.0.0.1:{web.port}{path}")
        profile = os.path.join(scratch, "profile.json")
        with open(profile, "w") as f:
            json.dump({"model": "iPhone8,1", "languages": ["en"], "trustedCertificates": "ca.pem"}, f)
        script = os.path.join(scratch, "road.txt")
        with open(script, "w", encoding="utf-8") as f:
            f.write(HOME_ROAD)
        documents, config = os.path.join(scratch, "documents"), os.path.join(scratch, "config")
        os.makedirs(documents)
        os.makedirs(config)
        capture = os.path.join(scratch, "road")
        run_player(player, ["--frames", str(HOME_FRAMES[-1]), "--data", app, "--device-profile", profile, "--input", script,
                            "--capture", capture, "--frame-time", "0.0166667", "--capture-every", "300"],
                   capture + ".log", dict(os.environ, XDG_DATA_HOME=documents, XDG_CONFIG_HOME=config))
        with open(capture + ".log", errors="replace") as f:
            log = f.read()
        names = [line["got"].get("data") for line in game.lines() if line.get("got", {}).get("type") == 102]
        if names != [HOME_NAME]:
            raise Failure(f"the game server got the names {names}:\n{log[-3000:]}")
        if "No screen to" in log:
            raise Failure(f"a screen of the road has no prefab:\n{log[-3000:]}")
        for frame in HOME_FRAMES:
            name = f"frame_{frame:06d}.png"
            matches_golden(os.path.join(capture, name), f"home_road_frame_{frame:06d}", home_key_pixels_of(frame))
    finally:
        web.stop()
        game.stop()
    pushed_win(os.path.join(scratch, "pushed-win"), player, maker, data, sheet)


# A returning player's home page (640 x 480 headless, the window's clicks and keys in the queue of
# SDL's dummy window: design (x, y) at window (320 + x, 240 - y)): the slot row before the push, the
# chat drawer's line and its Escape, the row after the push.
PUSHED_WIN_BEFORE, PUSHED_WIN_SAID, PUSHED_WIN_AFTER = 300, 390, 480


def window_click(frame, point):
    x, y = point
    return f"{frame} window click {320 + x:.0f} {240 - y:.0f}\n"


def pushed_win(scratch, player, maker, data, sheet):
    """A returning player at home (scenario home_pushed_win.json) with two chests in its slot
    row says a line in the home page's chat drawer, after which the game server pushes the record
    a won battle brings; with the drawer closed by Escape, the home page shows the third chest in
    the first empty cell beside the coins and level the record changed, and nothing else changed
    (the cell's chest where the prefab places it, in the chest sprite's fill)."""
    os.makedirs(scratch, exist_ok=True)
    game, web, url = game_and_web_peers(scratch, "home_pushed_win.json")
    try:
        app = title_data(scratch, maker, data, sheet, url)
        home = prefab_objects("HomePage")
        said = loopback.P.records["player"]["experience"]
        script = os.path.join(scratch, "road.txt")
        with open(script, "w") as f:
            f.write(TITLE_TAP + window_click(320, design_centre(home, "Menu"))
                    + window_click(350, design_centre(home, "SideChatInput")) + '360 window type "gg"\n370 window key return\n'
                    + window_click(PUSHED_WIN_SAID, design_centre(home, "SideChatSend"))
                    + f'{PUSHED_WIN_SAID + 5} await {json.dumps(said)}: 150\n{PUSHED_WIN_SAID + 10} window key escape\n')
        documents = os.path.join(scratch, "documents")
        os.makedirs(documents)
        capture = os.path.join(scratch, "road")
        config = capture + ".log.config"
        guide_key = next(k["key"] for k in loopback.P.sheet["preferences"]["keys"] if k["role"] == "guide_done")
        lay_preferences(app, config, {guide_key.replace("{}", "H1", 1).replace("{}", str(g), 1): 1 for g in LIVE_GUIDES})
        run_player(player, ["--frames", str(PUSHED_WIN_AFTER), "--frame-time", "0.0166667", "--data", app, "--device-profile",
                            english_profile(scratch), "--input", script, "--capture", capture, "--capture-every", "10"],
                   capture + ".log", dict(os.environ, XDG_DATA_HOME=documents, XDG_CONFIG_HOME=config))
        said_lines = [line["got"].get("data") for line in game.lines() if line.get("got", {}).get("type") == 127]
        if len(said_lines) != 1:
            with open(capture + ".log", errors="replace") as f:
                raise Failure(f"the chat drawer said {said_lines}, not one line:\n{f.read()[-3000:]}")
    finally:
        web.stop()
        game.stop()
    frame = lambda n: os.path.join(capture, f"frame_{n:06d}.png")  # noqa: E731
    cell = home["Cell2Frame"]["fields"]["Tarq.UISprite"]
    cx, cy = design_centre(home, "Cell2")
    differ_only_in_boxes(frame(PUSHED_WIN_BEFORE), frame(PUSHED_WIN_AFTER),
                         {"the third slot": (cx, cy, cell["width"], cell["height"]), "the coins": label_box("HomePage", "SummaryCoins"),
                          "the level": label_box("HomePage", "SummaryLevel")}, ["the third slot", "the coins", "the level"])
    chest = f"{next(t['text'] for t in loopback.P.sheet['patterns']['texts'] if t['role'] == 'chest_sprite_prefix')}1"
    fill_checks([(*design_centre(home, "Cell2Chest"), chest, "the pushed win's chest in the third slot")])(
        Image.open(frame(PUSHED_WIN_AFTER)).convert("RGB"), "the home page after the pushed win")
    fill_checks([(*design_centre(home, "Cell2"), "panel", "the third slot empty before the win")])(
        Image.open(frame(PUSHED_WIN_BEFORE)).convert("RGB"), "the home page before the pushed win")


# --- the layout showcase: drags, a flick, the list ------------------------------------------------

def touch_script(path, began, moves, ended_frame, stationary_until=0):
    """A one-finger gesture: began at frame 2, one move a frame, then held still, then ended."""
    lines = [f"2 touch 1 began {began[0]} {began[1]}"]
    frame = 2
    at = began
    for at in moves:
        frame += 1
        lines.append(f"{frame} touch 1 moved {at[0]} {at[1]}")
    while frame + 1 < max(stationary_until, ended_frame):
        frame += 1
        lines.append(f"{frame} touch 1 stationary {at[0]} {at[1]}")
    if ended_frame:
        lines.append(f"{ended_frame} touch 1 ended {at[0]} {at[1]}")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
def layout_run(scratch, player, data, name, frames, extra=()):
    log = os.path.join(scratch, name + ".log")
    run_player(player, ["--frames", str(frames), "--size", "960x640", "--frame-time", "0.02", "--data", data,
                        "--input", os.path.join(scratch, name + ".txt"), *extra], log)
    return script_lines(log)
LAYOUT_START = ["LayoutScreens (Carousel): centred Card 3\n", "LayoutScreens (Shelf A): arranged 3 cards\n",
                "LayoutScreens (Shelf B): arranged 1 cards\n"]
def expect_lines(name, got, want):
    if got != want:
        raise Failure(f"{name}: the lines were\n{''.join(got)}instead of\n{''.join(want)}")
def layouts(scratch, player, data):
    # Token 1, the first card of shelf A at design (130, 210), onto shelf B's free side (300, -170).
    start, end = (610, 110), (780, 490)
    moves = [(round(start[0] + (end[0] - start[0]) * i / 10), round(start[1] + (end[1] - start[1]) * i / 10))
             for i in range(1, 11)]
    touch_script(os.path.join(scratch, "drop.txt"), start, moves, 14)
    lines = layout_run(scratch, player, data, "drop", 30)
    expect_lines("drop", lines, LAYOUT_START + [
        "ShowcaseCard (Token 1): drag started\n",
        "LayoutScreens (Shelf A): arranged 2 cards\n",
        "ShowcaseCard (Token 1): released over Shelf B\n",
        "ShowcaseCard (Token 1): drag ended under Shelf B's Slots\n",
        "LayoutScreens (Shelf B): arranged 2 cards\n"])
    # A flick to the left from the middle card (design (-260, -220)), released while moving fast.
    touch_script(os.path.join(scratch, "flick.txt"), (220, 540), [(190, 540), (130, 540), (70, 540), (10, 540)], 7)
    lines = layout_run(scratch, player, data, "flick", 40)
    expect_lines("flick", lines, LAYOUT_START + ["LayoutScreens (Carousel): released nearest Card 4\n",
                                                  "LayoutScreens (Carousel): centred Card 5\n"])
    # A slow drag of 60 to the right over the middle card, held until its momentum has died.
    touch_script(os.path.join(scratch, "slow.txt"), (220, 540), [(220 + 10 * i, 540) for i in range(1, 7)], 60)
    lines = layout_run(scratch, player, data, "slow", 70)
    expect_lines("slow", lines, LAYOUT_START + ["LayoutScreens (Carousel): released nearest Card 3\n",
                                                 "LayoutScreens (Carousel): centred Card 2\n"])
    # The list dragged up by a row and a half and held there: its rows move with the finger and
    # the window clips them (the frame against its golden, key pixels from the scene's numbers).
    press = (480 + LIST_X, 320 - list_row_y(2, 0))
    touch_script(os.path.join(scratch, "scroll.txt"), press,
                 [(press[0], press[1] - sum(LIST_FINGER[:i + 1])) for i in range(len(LIST_FINGER))], 14)
    capture = os.path.join(scratch, "scroll")
    lines = layout_run(scratch, player, data, "scroll", 14, ["--capture", capture, "--capture-every", "1"])
    expect_lines("scroll", lines, LAYOUT_START)
    list_key_pixels(Image.open(os.path.join(capture, "frame_000001.png")).convert("RGB"), 0, "the list at rest")
    matches_golden(os.path.join(capture, "frame_000010.png"), "layouts_list_mid_scroll",
                   lambda image, name: list_key_pixels(image, LIST_DRAG, name))


# The layout showcase's list: a window of 320 x 380 centred at design (-260, 90), its content's
# corner at (-150, 180) inside it, a one-column table with a cell margin of (0, 5) over six
# 300 x 50 rows in two tints, over the backdrop. The finger's steps up: 45 takes it past the
# touch drag distance of 40, which only starts the drag (its movement so far is set aside); the
# list's top, 15 under the window's top, then follows the next 30 at half speed (the elastic
# drag of content outside its window) and the last 75 one to one: 90 in all, a row and a half.
LIST_X, LIST_TOP, LIST_BOTTOM, LIST_LEFT, LIST_RIGHT = -260, 280, -100, -420, -100
LIST_ROW_TINTS = ((90, 140, 200), (70, 110, 170))
LIST_BACKDROP = (36, 44, 64)
LIST_FINGER = (45, 30, 75)
LIST_DRAG = 30 // 2 + 75


def list_row_y(row, drag):
    """A row's centre: the content's top at 90 + 180, 5 of margin, then one 60-high cell a row."""
    return 90 + 180 - 5 - 25 - 60 * row + drag


def list_key_pixels(image, drag, name):
    """Each row's middle, and points 5 in from its ends, show its tint where it lies inside the
    window; the gaps between rows, and the rows' parts beyond the window's top or bottom edge,
    show the backdrop."""
    px = image.load()

    def expect(x, y, colour, what):
        point = (480 + x, 320 - y)
        if not all(abs(p - q) <= 1 for p, q in zip(px[point][:3], colour)):
            raise Failure(f"{name}: {what} at design ({x}, {y}) is {px[point]}, not {colour}")

    for row in range(6):
        y = list_row_y(row, drag)
        for dy in (-20, 0, 20):
            for x in (LIST_X - 145, LIST_X, LIST_X + 145):
                inside = LIST_BOTTOM + 1 < y + dy < LIST_TOP - 1
                if abs(y + dy) < 319:
                    expect(x, y + dy, LIST_ROW_TINTS[row % 2] if inside else LIST_BACKDROP,
                           f"row {row + 1}" + ("" if inside else " (clipped)"))
        if LIST_BOTTOM < y - 30 < LIST_TOP and row < 5:
            expect(LIST_X, y - 30, LIST_BACKDROP, f"the gap under row {row + 1}")
        # A row across the window's top or bottom edge is cut there.
        for edge, step in ((LIST_TOP, 2), (LIST_BOTTOM, -2)):
            if y - 25 < edge < y + 25:
                expect(LIST_X, edge - step, LIST_ROW_TINTS[row % 2], f"row {row + 1} inside the window's edge")
                expect(LIST_X, edge + step, LIST_BACKDROP, f"row {row + 1} beyond the window's edge")
    # Beside the rows, inside the window: the backdrop.
    expect(LIST_LEFT + 5, list_row_y(2, drag), LIST_BACKDROP, "left of the rows")
    expect(LIST_RIGHT - 5, list_row_y(2, drag), LIST_BACKDROP, "right of the rows")


# --- the online showcase's waiting indicator ------------------------------------------------------

# The online showcase's numbers: the clear colour, the backdrop's and the box's colours and sizes
# in design pixels (the screen is 640 design pixels high), and the fade target's two alphas.
ONLINE_CLEAR = (20, 24, 36)
ONLINE_BACKGROUND = (48, 64, 96)
ONLINE_BACKDROP_SIZE = (880, 560)
ONLINE_BOX = (255, 160, 40)
ONLINE_BOX_SIZE = (240, 120)
ONLINE_FRAMES = {2: 0.01, 6: 1.0, 40: None}  # frame: the box's alpha (None: no indicator)


def online_key_pixels(frame, alpha, name):
    """The frame's centre and points just inside the box's corners show the box over the backdrop
    at the fade's alpha; points just outside the box show the backdrop, and points outside the
    backdrop the clear colour."""
    image = Image.open(frame).convert("RGB")
    width, height = image.size
    scale = height / 640
    def at(x, y):
        return image.getpixel((int(width / 2 + x * scale), int(height / 2 - y * scale)))
    half_w, half_h = ONLINE_BOX_SIZE[0] / 2, ONLINE_BOX_SIZE[1] / 2
    inside = [(0, 0), (half_w - 4, half_h - 4), (-half_w + 4, -half_h + 4)]
    outside = [(half_w + 4, 0), (0, half_h + 4), (-half_w - 4, -half_h - 4)]
    shown = alpha if alpha is not None else 0.0
    want_inside = tuple(round(b * shown + c * (1 - shown)) for b, c in zip(ONLINE_BOX, ONLINE_BACKGROUND))
    beyond = [(ONLINE_BACKDROP_SIZE[0] / 2 + 8, 0), (0, -ONLINE_BACKDROP_SIZE[1] / 2 - 8)]
    for points, want in ((inside, want_inside), (outside, ONLINE_BACKGROUND), (beyond, ONLINE_CLEAR)):
        for x, y in points:
            got = at(x, y)
            if any(abs(g - w) > 1 for g, w in zip(got, want)):
                raise Failure(f"{name}: the pixel at design ({x}, {y}) is {got}, the scene gives {want}")


def matches_golden_exactly(frame, name):
    """The frame against golden/<name>.png within 1 per channel (VELTO_WRITE_GOLDENS=1 writes it)."""
    golden = os.path.join(HERE, "golden", name + ".png")
    if os.environ.get("VELTO_WRITE_GOLDENS") == "1":
        shutil.copy(frame, golden)
    got, want = Image.open(frame).convert("RGBA"), Image.open(golden).convert("RGBA")
    if got.size != want.size:
        raise Failure(f"{name}: the frame is {got.size}, the golden {want.size}")
    frames_within_one(got, want, name)


def online(scratch, player, maker, sounds):
    loopback.CERTS[scratch] = loopback.make_certificates(scratch)
    peer = loopback.PeerProcess(scratch, "ws_peer.py", "game", "game_late_answer.json", ["--role", "game", "--limit", str(PEER_LIMIT)])
    try:
        data = os.path.join(scratch, "app", "Data")
        os.makedirs(data)
        shutil.copy(sounds, os.path.join(data, "sharedassets0.resource"))
        # The widgets' shaders come with the player's default resource file beside the sounds.
        shutil.copy(os.path.join(os.path.dirname(sounds), "velto default resources"), data)
        with open(os.path.join(scratch, "maker.log"), "w") as out:
            if subprocess.run([maker, data, "--online-scene", f"wss://127.0.0.1:{peer.port}/game"], stdout=out,
                              stderr=subprocess.STDOUT, timeout=RUN_LIMIT).returncode != 0:
                raise Failure("the data maker failed")
        profile = os.path.join(scratch, "profile.json")
        with open(profile, "w") as f:
            json.dump({"model": "iPhone8,1", "trustedCertificates": "ca.pem"}, f)
        capture = os.path.join(scratch, "capture")
        last = max(ONLINE_FRAMES)
        # The peer holds the request's answer until the release the scene sends frames later.
        run_player(player, ["--frames", str(last), "--size", "960x640", "--data", data, "--device-profile", profile,
                            "--capture", capture, "--frame-time", "0.25", "--random-seed", "7"], capture + ".log",
                   dict(os.environ, XDG_DATA_HOME=os.path.join(scratch, "documents")), await_answers=False)
        with open(capture + ".log", errors="replace") as f:
            log = f.read()
        for line in ("OnlineShowcase: answered true",):
            if line not in log:
                raise Failure(f"the run never logged {line!r}:\n{log[-3000:]}")
        types = [line["got"]["type"] for line in peer.lines() if "got" in line]
        if types != [104, 141]:
            raise Failure(f"the game server received {types}, not the request and its release")
        for number, alpha in ONLINE_FRAMES.items():
            frame = os.path.join(capture, f"frame_{number:06d}.png")
            name = f"online_waiting_frame_{number:06d}"
            online_key_pixels(frame, alpha, name)
            matches_golden_exactly(frame, name)
            online_key_pixels(os.path.join(HERE, "golden", name + ".png"), alpha, name + " (golden)")
    finally:
        peer.stop()


# --- the login road: title, login chooser, guest sign-in, notice window, home ---------------------

LOGIN_GUEST_FRAME = 320  # the chooser is up well before; the captures every 300 frames show it first
# The chooser's Guest by the device's language: two choices in English, three (the phone too) in Chinese.
CHOOSER_GUEST_X = {"en": -180, "zh-Hans": -258}
LOGIN_CLOSE_FRAME = 920  # the notice window is up by then


def login_data(scratch, maker, data, sheet, configuration_url, patch_prefabs=None, options=()):
    """A copy of the game's data folder whose web-request host posts to the peer, opens the login
    chooser (no device-only login) and logs every reply and error (redacted); `patch_prefabs`
    changes the sheet copy's prefabs first, and `options` go to the data maker."""
    def patch(scenes):
        root = next(o for o in scenes["scenes"][0]["objects"] if "Game.WebRequestRunner" in o["components"])
        root.setdefault("fields", {})["Game.WebRequestRunner"] = {
            "configurationUrl": configuration_url, "deviceLoginOnly": False, "logResponses": True, "logErrors": True}
    return patched_game_data(scratch, maker, data, sheet, patch, patch_prefabs, options)


def chooser_places(chinese):
    """The login chooser's shown choices at the class's places: Guest and E-mail at -180 and 180;
    with the phone (a Chinese system), at -258 and 228 and the phone's own place."""
    objects = prefab_objects("LoginChooserScreen")
    return {"Guest": (-258, 10), "Email": (228, 10), "Phone": design_centre(objects, "Phone")} if chinese else \
        {"Guest": (-180, 10), "Email": (180, 10)}


def chooser_key_pixels(chinese):
    """The login chooser over the title at 640 x 480 (one design pixel a screen pixel): the
    background's panel fill inside it away from its widgets, the button fill left and right of
    each shown choice's label at the class's places (-180 and 180, widened to 200; with the phone,
    -258 and 228 and the phone's own place, the prefab's widths), the panel's fill in the phone's
    place when it is hidden, and the title's background outside the panel."""
    objects = prefab_objects("LoginChooserScreen")
    places = chooser_places(chinese)

    def check(image, name):
        px = image.load()
        background = objects["Background"]["fields"]["Tarq.UISprite"]
        panel, button = svg_fill(background["spriteName"]), svg_fill("button")
        w, h = background["width"], background["height"]

        def expect(x, y, colour, what):
            point = design_point(image, x, y)
            if not all(abs(p - q) <= 2 for p, q in zip(px[point], colour)):
                raise Failure(f"{name}: {what} at {point} is {px[point]}, not {colour}")

        for x, y in ((0, -h / 2 + 40), (-w / 2 + 40, h / 2 - 40), (w / 2 - 80, -h / 2 + 40), (0, 60)):
            expect(x, y, panel, "the chooser's background")
        expect(0, -h / 2 - 30, title_layout()[0], "the title's background below the chooser")
        for key, (x, y) in places.items():
            bw = objects[key]["fields"]["Tarq.UISprite"]["width"] if chinese else 200
            expect(x - bw * 0.45, y, button, f"the {key} choice")
            expect(x + bw * 0.45, y, button, f"the {key} choice")
        if not chinese:
            px_phone = design_centre(objects, "Phone")
            expect(px_phone[0], px_phone[1], panel, "the hidden phone choice's place")
    return check


def login_run(scratch, player, app, profile, documents, config, name, script, frames):
    capture = os.path.join(scratch, name)
    run_player(player, ["--frames", str(frames), "--data", app, "--device-profile", profile, "--input", script,
                        "--capture", capture, "--frame-time", "0.0166667", "--capture-every", "300"],
               capture + ".log", dict(os.environ, XDG_DATA_HOME=documents, XDG_CONFIG_HOME=config))
    with open(capture + ".log", errors="replace") as f:
        return capture, f.read()


def no_credentials_in(log, what):
    """No credential text in a run's log: none of the peers' credential values and no password,
    token or secret word outside a redacted value."""
    for value in ("t0k", "secret"):
        if value in log:
            raise Failure(f"{what}: the log shows the credential text {value!r}")
    for word in re.findall(r"(?i)(password|token|\bpw\b|pcode|ecode)\W{0,3}[=:]\W{0,2}([^\s&,}\]]*)", log):
        # A JSON value reads as redacted" once the pattern took its opening quote and bracket.
        if word[1] and "[redacted]" not in word[1] and word[1].strip('"[]') != "redacted":
            raise Failure(f"{what}: the log shows {word[0]} with the value {word[1]!r}")


def login(scratch, player, maker, data, sheet):
    loopback.CERTS[scratch] = loopback.make_certificates(scratch)
    # Four runs one after another: the peers stay up for all of them.
    game = loopback.PeerProcess(scratch, "ws_peer.py", "game", "game_login.json", ["--role", "game", "--limit", str(4 * RUN_LIMIT)])
    web = loopback.PeerProcess(scratch, "web_api_peer.py", "web", "web_api.json",
                               ["--game-url", f"wss://127.0.0.1:{game.port}/game", "--limit", str(4 * RUN_LIMIT)])
    try:
        path = loopback.urllib.parse.urlsplit(loopback.P.web["configuration_url"]).path
        app = login_data(scratch, maker, data, sheet, f"https://127.0.0.1:{web.port}{path}")
        home = "No screen to switch to at " + next(page["path"] for page in loopback.P.sheet["scenes"]["pages"] if page["role"] == "home")
        objects = prefab_objects("LoginChooserScreen")
        for language, guest_x in CHOOSER_GUEST_X.items():
            profile = language_profile(scratch, language)
            documents, config = os.path.join(scratch, f"documents-{language}"), os.path.join(scratch, f"config-{language}")
            os.makedirs(documents)
            os.makedirs(config)
            # Start, then Guest at its place, then the notice window's Close.
            gy = design_centre(objects, "Guest")[1]
            script = os.path.join(scratch, f"guest-{language}.txt")
            with open(script, "w") as f:
                f.write(TITLE_TAP + f"{LOGIN_GUEST_FRAME} touch 1 began {320 + guest_x} {240 - gy}\n"
                                    f"{LOGIN_GUEST_FRAME + 2} touch 1 ended {320 + guest_x} {240 - gy}\n"
                        + NOTICE_CLOSE_TAP.replace("1300", str(LOGIN_CLOSE_FRAME)).replace("1302", str(LOGIN_CLOSE_FRAME + 2)))
            before = len([line for line in game.lines() if "open" in line])
            capture, log = login_run(scratch, player, app, profile, documents, config, f"guest-{language}", script, 1200)
            no_credentials_in(log, f"the {language} guest run")
            opened = [line for line in game.lines() if "open" in line][before:]
            if len(opened) != 1:
                raise Failure(f"{language}: the game server saw {len(opened)} connections after Guest:\n{log[-3000:]}")
            device = opened[0]["cookies"]["device"]
            if not device:
                raise Failure(f"{language}: the guest connected without a device identifier: {opened[0]['cookies']}")
            if home in log:
                raise Failure(f"{language}: closing the notice window did not open the home page:\n{log[-3000:]}")
            matches_golden(os.path.join(capture, "frame_000300.png"), f"login_chooser_frame_000300_{language}",
                           chooser_key_pixels(language != "en"))
            if language == "en":
                for frame in ("000600", "000900"):
                    matches_golden(os.path.join(capture, f"frame_{frame}.png"), f"login_notice_frame_{frame}", notice_key_pixels)
                matches_golden(os.path.join(capture, "frame_001200.png"), "login_home_frame_001200", daily_key_pixels)
            # A second Start over the same store signs in with the stored identifier: no chooser.
            again = os.path.join(scratch, f"again-{language}.txt")
            with open(again, "w") as f:
                f.write(TITLE_TAP)
            before = len([line for line in game.lines() if "open" in line])
            _, log = login_run(scratch, player, app, profile, documents, config, f"again-{language}", again, 300)
            no_credentials_in(log, f"the {language} second run")
            opened = [line for line in game.lines() if "open" in line][before:]
            if len(opened) != 1 or opened[0]["cookies"]["device"] != device:
                raise Failure(f"{language}: the second sign-in connected with {[o['cookies'] for o in opened]}, not the "
                              f"stored identifier {device!r}:\n{log[-3000:]}")
    finally:
        web.stop()
        game.stop()


# --- the e-mail road: the login chooser's e-mail form, the look-up, the password login ------------
EMAIL_ADDRESS = "rin@example.org"
EMAIL_PASSWORD = "pw-mail-5"
EMAIL_FORM_FRAME = 400  # the form over the chooser, nothing typed yet
EMAIL_LOGIN_FRAME = 500  # the look-up answered: the login state with the address locked
EMAIL_RESET_FRAME = 600  # the Chinese road's forgot-password tap answered: the reset state
EMAIL_GARBAGE_FRAME = 650  # the login's garbage answer shown as a failure over the form


def email_road_script(chinese, forgot=None):
    """Start; the chooser's E-mail choice at the class's place; the address typed and submitted
    (the look-up); in English then the password typed and submitted (the login), in Chinese the
    forgot-password button (the reset, its code requested), unless `forgot` says otherwise."""
    form = prefab_objects("LoginChooserScreen")
    script = (TITLE_TAP + tap_point(320, (228 if chinese else 180, 10))
              + tap_point(410, design_centre(form, "Account")) + f"415 text {EMAIL_ADDRESS}\n420 text done\n"
              + tap_point(440, design_centre(form, "Submit")))
    if chinese if forgot is None else forgot:
        return script + tap_point(520, design_centre(form, "Forgot"))
    return (script + tap_point(520, design_centre(form, "Password")) + f"525 text {EMAIL_PASSWORD}\n530 text done\n"
            + tap_point(550, design_centre(form, "Submit")))


# A disabled button tints its own sprite (its tween target) by the button's disabled colour, the
# widget toolkit's default (0.5, 0.5, 0.5) where a prefab sets none.
DISABLED_TINT = (0.5, 0.5, 0.5)


def email_form_key_pixels(state):
    """The e-mail form inside the chooser's background at 640 x 480, worked from the prefab's
    numbers: the background's panel fill away from the widgets; the Submit and Back buttons' fill
    beside their labels; the panel fill where the hidden choices (Guest, E-mail) and, in state 0,
    the hidden code button and forgot-password button sit; in the login state (1) the
    forgot-password button's fill."""
    objects = prefab_objects("LoginChooserScreen")
    background = objects["Background"]["fields"]["Tarq.UISprite"]
    w, h = background["width"], background["height"]
    panel = background["spriteName"]

    def beside(name, dx):
        x, y = design_centre(objects, name)
        return (x + dx * objects[name]["fields"]["Tarq.UISprite"]["width"], y)

    points = [(-w / 2 + 40, h / 2 - 40, panel, "the form's background"), (w / 2 - 40, -h / 2 + 30, panel, "the form's background")]
    for name in ("Submit", "Back"):
        for dx in (-0.4, 0.4):
            points.append((*beside(name, dx), "button", f"the {name} button"))
    # The hidden choices' places (Guest at x -180 in English, -258 in Chinese; E-mail at 180 or
    # 228), at y -5: inside the choices' 56-high buttons at y 10, between the code row's captions
    # and inputs (20 +- 20) and the password row's (-30 +- 20).
    for x in (-258, -180, 210):
        points.append((x, -5, panel, "a hidden choice's place"))
    # The code button's place: in the reset state, its code just requested, the button counts down
    # disabled: the disabled sprite's fill at the button's disabled tint above its label (the
    # countdown's text).
    cx, cy = design_centre(objects, "CodeButton")
    above = objects["CodeButton"]["fields"]["Tarq.UISprite"]["height"] / 2 - 3
    if state != 4:
        points.append((cx, cy, panel, "the hidden code button's place"))
    for dx in (-0.4, 0.4):
        points.append((*beside("Forgot", dx), "button" if state == 1 else panel,
                       "the forgot-password button" if state == 1 else "the hidden forgot-password button's place"))
    # The code caption shows only with its field: in the reset state the field's fill beside the
    # caption, else the panel's fill where the caption would stand.
    kx, ky = design_centre(objects, "CodeCaption")
    if state == 4:
        code = objects["Code"]["fields"]["Tarq.UISprite"]["width"]
        points.append((design_centre(objects, "Code")[0] - code / 2 + 10, ky, panel, "the code field"))
    else:
        points.append((kx, ky, panel, "no code caption without its field"))
    check = fill_checks(points)
    if state != 4:
        return check

    disabled = objects["CodeButton"]["fields"]["Tarq.UIButton"]["disabledSprite"]

    def with_caption(image, name):
        check(image, name)
        got = image.getpixel(design_point(image, cx, cy + above))
        want = tuple(round(c * k) for c, k in zip(svg_fill(disabled), DISABLED_TINT))
        if not all(abs(p - q) <= 2 for p, q in zip(got, want)):
            raise Failure(f"{name}: the counting code button at its top is {got}, not its disabled look {want}")
        caption = objects["CodeCaption"]["fields"]["Tarq.UILabel"]
        ink = sum(min(image.getpixel((int(320 + kx + dx), int(240 - ky + dy)))) > 150
                  for dx in range(-caption["width"] // 2, caption["width"] // 2) for dy in range(-10, 11))
        if ink < 20:
            raise Failure(f"{name}: the code caption shows no ink beside its field")
    return with_caption


def email_login(scratch, player, maker, data, sheet):
    """From fresh preference stores against the loopback web-API and game server: the chooser's
    E-mail choice opens the form in English and in Chinese (each against its golden); in English
    the typed address is looked up (the account exists), the typed password logs in, and the game
    connects with the account the login answered. No password reaches the log. A login answered
    with garbage instead of an account record shows the failure over the form and connects nothing;
    one refused by the lock-out shows its refusal's text with the wait filled in, in both languages."""
    loopback.CERTS[scratch] = loopback.make_certificates(scratch)
    game = loopback.PeerProcess(scratch, "ws_peer.py", "game", "game_login.json", ["--role", "game", "--limit", str(PEER_LIMIT)])
    web = loopback.PeerProcess(scratch, "web_api_peer.py", "web", "web_api.json",
                               ["--game-url", f"wss://127.0.0.1:{game.port}/game", "--limit", str(PEER_LIMIT)])
    try:
        p = loopback.P
        path = loopback.urllib.parse.urlsplit(p.web["configuration_url"]).path
        app = login_data(scratch, maker, data, sheet, f"https://127.0.0.1:{web.port}{path}")
        for language in ("zh-Hans", "en"):
            chinese = language != "en"
            profile = language_profile(scratch, language)
            documents, config = os.path.join(scratch, f"documents-{language}"), os.path.join(scratch, f"config-{language}")
            os.makedirs(documents)
            os.makedirs(config)
            script = os.path.join(scratch, f"email-{language}.txt")
            with open(script, "w") as f:
                f.write(email_road_script(chinese))
            capture = os.path.join(scratch, f"email-{language}")
            run_player(player, ["--frames", "700", "--data", app, "--device-profile", profile,
                                "--input", script, "--capture", capture, "--capture-every", "100", "--frame-time", "0.0166667"],
                       capture + ".log", dict(os.environ, XDG_DATA_HOME=documents, XDG_CONFIG_HOME=config))
            with open(capture + ".log", errors="replace") as f:
                log = f.read()
            # The credential store's own warning (no secret service on a headless machine) names no credential.
            warning = loopback.game_content.pattern_texts(loopback.P.sheet)["credential_file_warning"]
            no_credentials_in(log.replace(warning, ""), f"the {language} e-mail run")
            if EMAIL_PASSWORD in log:
                raise Failure(f"{language}: the run's log shows the password:\n{log[-3000:]}")
            matches_golden(os.path.join(capture, f"frame_{EMAIL_FORM_FRAME:06d}.png"), f"email_form_frame_{EMAIL_FORM_FRAME:06d}_{language}",
                           email_form_key_pixels(0))
            if chinese:
                matches_golden(os.path.join(capture, f"frame_{EMAIL_RESET_FRAME:06d}.png"),
                               f"email_form_frame_{EMAIL_RESET_FRAME:06d}_{language}", email_form_key_pixels(4))
        matches_golden(os.path.join(capture, f"frame_{EMAIL_LOGIN_FRAME:06d}.png"), f"email_form_frame_{EMAIL_LOGIN_FRAME:06d}_en",
                       email_form_key_pixels(1))

        def posted(role):
            form = next(f for f in p.sheet["protocol"]["forms"] if f["role"] == role)
            return form, [line["fields"] for line in web.lines()
                          if line.get("fields") and line["fields"][0] == [form["fields"][0]["key"], form["request"]]]
        # One look-up a language; the Chinese road's forgot-password asks for the reset's code.
        form, checks = posted("check_email")
        if [dict(c).get(form["fields"][1]["key"]) for c in checks] != [EMAIL_ADDRESS, EMAIL_ADDRESS]:
            raise Failure(f"the web API got the look-ups {checks}, not two of {EMAIL_ADDRESS!r}:\n{log[-3000:]}")
        form, codes = posted("request_email_code")
        if [dict(c).get(form["fields"][1]["key"]) for c in codes] != [EMAIL_ADDRESS]:
            raise Failure(f"the web API got the code requests {codes}, not the reset's one of {EMAIL_ADDRESS!r}")
        # The code request names the asking device, whose code no other device's guesses spend.
        if [k for k, _ in codes[0]] != [f["key"] for f in form["fields"]] or not dict(codes[0]).get(p.game_cookies["device"]):
            raise Failure(f"the code request {codes[0]} does not name its device")
        form, logins = posted("login")
        if len(logins) != 1 or [k for k, _ in logins[0]] != [f["key"] for f in form["fields"]] or \
                [v for _, v in logins[0]][1:3] != [EMAIL_ADDRESS, EMAIL_PASSWORD]:
            raise Failure(f"the web API got the logins {logins}, not one with the address and password in the form's order")
        opened = [line for line in game.lines() if "open" in line]
        if len(opened) != 1 or opened[0]["cookies"]["account"] != "A1":
            raise Failure(f"after the login the game server saw {[o['cookies'] for o in opened]}, not one connection of "
                          f"the answered account A1:\n{log[-3000:]}")
    finally:
        web.stop()
        game.stop()
    # A login answered with garbage (the success status, no account record): the form shows the
    # failure and stays; no connection opens with empty credentials and nothing is saved.
    with answered_login_peers(scratch, "garbage", "web_api_garbage_login.json") as (game, web):
        app = login_data(os.path.join(scratch, "garbage"), maker, data, sheet, f"https://127.0.0.1:{web.port}{path}")
        capture = answered_login_run(scratch, player, app, profile, "garbage", email_road_script(False))
        if any("open" in line for line in game.lines()):
            raise Failure(f"a garbage login answer opened the game connection {game.lines()}")
        message_box_key_pixels(Image.open(os.path.join(capture, f"frame_{EMAIL_GARBAGE_FRAME:06d}.png")).convert("RGB"),
                               "the garbage login's failure box")
        with open(os.path.join(capture + ".log"), errors="replace") as f:
            if EMAIL_PASSWORD in f.read():
                raise Failure("the garbage login's run logs the password")
    # A login refused by the lock-out with its wait (the key of a wait the sheet's texts have no
    # fixed text for): the box says the refusal's text with the wait filled in, in each language.
    with answered_login_peers(scratch, "locked", "web_api_locked_login.json") as (game, web):
        app = login_data(os.path.join(scratch, "locked"), maker, data, sheet, f"https://127.0.0.1:{web.port}{path}")
        for language in ("en", "zh-Hans"):
            profile = language_profile(scratch, language, f"profile-locked-{language}.json")
            capture = answered_login_run(scratch, player, app, profile, f"locked-{language}",
                                         email_road_script(language != "en", forgot=False))
            path_of_frame = os.path.join(capture, f"frame_{EMAIL_GARBAGE_FRAME:06d}.png")
            message_box_key_pixels(Image.open(path_of_frame).convert("RGB"), f"the {language} locked login's box")
            with open(os.path.join(HERE, "..", "peers", "scenarios", "web_api_locked_login.json")) as f:
                key = json.load(f)["web"]["forms"]["login"]["body"]
            said = loopback.game_content.wait_text(loopback.P.sheet, key, language)
            label = prefab_objects("MessageBox")["Text"]["fields"]["Tarq.UILabel"]
            lines = max(1, math.ceil(text_width(said, label["fontSize"], 480) / label["width"]))
            if lines < 2:
                reads(Image.open(path_of_frame).convert("RGB"), f"the {language} locked login's box", "MessageBox", "Text", said)
            elif not label_box_ink(path_of_frame, "MessageBox", "Text"):
                raise Failure(f"{language}: the locked login's box shows no text of {said!r}")


@contextlib.contextmanager
def answered_login_peers(scratch, name, scenario):
    """The loopback game server and the web-API peer whose login answer the scenario gives."""
    game = loopback.PeerProcess(scratch, "ws_peer.py", f"game-{name}", "game_login.json",
                                ["--role", "game", "--limit", str(PEER_LIMIT)])
    web = loopback.PeerProcess(scratch, "web_api_peer.py", f"web-{name}", scenario,
                               ["--game-url", f"wss://127.0.0.1:{game.port}/game", "--limit", str(PEER_LIMIT)])
    try:
        yield game, web
    finally:
        web.stop()
        game.stop()


def answered_login_run(scratch, player, app, profile, name, script_text):
    """One e-mail road of fresh preference stores to the login's answer (its frame captured at
    EMAIL_GARBAGE_FRAME); the capture folder, beside it its log."""
    documents, config = os.path.join(scratch, f"documents-{name}"), os.path.join(scratch, f"config-{name}")
    os.makedirs(documents)
    os.makedirs(config)
    script = os.path.join(scratch, f"email-{name}.txt")
    with open(script, "w") as f:
        f.write(script_text)
    capture = os.path.join(scratch, f"email-{name}")
    run_player(player, ["--frames", str(EMAIL_GARBAGE_FRAME), "--data", app, "--device-profile", profile,
                        "--input", script, "--capture", capture, "--capture-every", str(EMAIL_GARBAGE_FRAME),
                        "--frame-time", "0.0166667"],
               capture + ".log", dict(os.environ, XDG_DATA_HOME=documents, XDG_CONFIG_HOME=config))
    return capture


def email_kill(scratch, player, maker, data, sheet):
    """The English e-mail road, killed (SIGKILL) as soon as the game server sees the connection the
    login led to: the next start logs in again with the saved address and password (no chooser)."""
    game, web, configuration_url = game_and_web_peers(scratch, "game_login.json")
    try:
        p = loopback.P
        app = login_data(scratch, maker, data, sheet, configuration_url)
        profile = english_profile(scratch)
        documents, config = os.path.join(scratch, "documents"), os.path.join(scratch, "config")
        os.makedirs(documents)
        os.makedirs(config)
        environment = dict(os.environ, XDG_DATA_HOME=documents, XDG_CONFIG_HOME=config)
        road = os.path.join(scratch, "email.txt")
        with open(road, "w") as f:
            f.write(email_road_script(False))
        killed = os.path.join(scratch, "killed.log")
        process = start_player(player, ["--frames", "100000", "--data", app, "--device-profile", profile, "--input", road,
                                        "--frame-time", "0.0166667"],
                               killed, environment)
        # The kill follows the connection the login led to, whenever it comes (the limit only ends
        # a run that went wrong).
        deadline = time.monotonic() + RUN_LIMIT
        while not any("open" in line for line in game.lines()) and process.poll() is None and time.monotonic() < deadline:
            time.sleep(0.05)
        process.kill()
        process.wait()
        process.log_file.close()
        if not any("open" in line for line in game.lines()):
            with open(killed, errors="replace") as f:
                raise Failure(f"the e-mail road never connected:\n{f.read()[-3000:]}")
        form = next(f for f in p.sheet["protocol"]["forms"] if f["role"] == "login")

        def logins():
            return [dict(line["fields"]) for line in web.lines()
                    if line.get("fields") and line["fields"][0] == [form["fields"][0]["key"], form["request"]]]
        before = len(logins())
        again = os.path.join(scratch, "again.txt")
        with open(again, "w") as f:
            f.write(TITLE_TAP)
        capture = os.path.join(scratch, "again")
        run_player(player, ["--frames", "400", "--data", app, "--device-profile", profile, "--input", again,
                            "--frame-time", "0.0166667"],
                   capture + ".log", environment)
        with open(capture + ".log", errors="replace") as f:
            log = f.read()
        saved = logins()[before:]
        if len(saved) != 1 or saved[0].get(form["fields"][1]["key"]) != EMAIL_ADDRESS:
            raise Failure(f"after the kill the next start sent the logins {saved}, not one with the saved address:\n{log[-3000:]}")
        opened = [line for line in game.lines() if "open" in line]
        if len(opened) != 2 or opened[1]["cookies"]["account"] != "A1":
            raise Failure(f"the game server saw {[o['cookies'] for o in opened]}, not a second connection of A1")
        if EMAIL_PASSWORD in log:
            raise Failure("the second run's log shows the password")
    finally:
        web.stop()
        game.stop()


# --- the game's waiting indicator over the title --------------------------------------------------

def waiting_key_pixels(image, name):
    """The game's waiting indicator over the title at 640 x 480: its box's panel fill inside the
    box away from the spinner and the label, the spinner's light arc stroke on its top right
    (the SVG's arc from 12 o'clock to 3 o'clock), white ink of the label's default colour in its
    box, and the title's background just outside the box left and right."""
    objects = prefab_objects("WaitingIndicator")
    width, height = image.size
    px = image.load()
    box = objects["Box"]["fields"]["Tarq.UISprite"]
    panel = svg_fill(box["spriteName"])
    w, h = box["width"], box["height"]

    def expect(x, y, colour, what, tolerance=2):
        point = (int(round(width / 2 + x)), int(round(height / 2 - y)))
        if not all(abs(p - q) <= tolerance for p, q in zip(px[point], colour)):
            raise Failure(f"{name}: {what} at {point} is {px[point]}, not {colour}")

    for x, y in ((-w / 2 + 24, 0), (w / 2 - 24, 0), (-w / 2 + 24, h / 2 - 24), (w / 2 - 24, -h / 2 + 24)):
        expect(x, y, panel, "the indicator's box")
    for x in (-w / 2 - 8, w / 2 + 8):
        expect(x, 0, title_layout()[0], "the title's background beside the indicator")
    sx, sy = design_centre(objects, "Spinner")
    size = objects["Spinner"]["fields"]["Tarq.UISprite"]["width"]
    # The arc's centre line at 45 degrees: radius 12 of 32 units, from the sprite's centre.
    r = 12 / 32 * size * 0.7071
    with open(os.path.join(SHEET_DIR, "Sprites", "waiting.svg")) as f:
        arc = re.search(r'<path[^>]*stroke="#([0-9a-fA-F]{6})"', f.read()).group(1)
    expect(sx + r, sy + r, tuple(int(arc[i:i + 2], 16) for i in (0, 2, 4)), "the spinner's arc", 24)
    lx, ly = design_centre(objects, "Label")
    lw = objects["Label"]["fields"]["Tarq.UILabel"]["width"]
    band = [px[int(width / 2 + lx - lw / 2 + i), int(height / 2 - ly + j)] for i in range(lw) for j in range(-10, 11)]
    if sum(1 for p in band if min(p) > 150) < 20:
        raise Failure(f"{name}: the indicator's label shows no white ink")


def waiting(scratch, player, maker, data, sheet):
    """The configuration request held by the peer: the game's waiting indicator is up over the
    title (frame 120, 2 s of fixed frame time after Start, past its 0.3 s appearance); once the
    reply is released the indicator goes and the login chooser shows (frame 600)."""
    loopback.CERTS[scratch] = loopback.make_certificates(scratch)
    game = loopback.PeerProcess(scratch, "ws_peer.py", "game", "game_login.json", ["--role", "game", "--limit", str(PEER_LIMIT)])
    web = loopback.PeerProcess(scratch, "web_api_peer.py", "web", "web_api_held.json",
                               ["--game-url", f"wss://127.0.0.1:{game.port}/game", "--limit", str(PEER_LIMIT)])
    try:
        path = loopback.urllib.parse.urlsplit(loopback.P.web["configuration_url"]).path
        app = login_data(scratch, maker, data, sheet, f"https://127.0.0.1:{web.port}{path}")
        profile = os.path.join(scratch, "profile-en.json")
        with open(profile, "w") as f:
            json.dump({"model": "iPhone8,1", "languages": ["en"], "trustedCertificates": "ca.pem"}, f)
        script = os.path.join(scratch, "start.txt")
        with open(script, "w") as f:
            f.write(TITLE_TAP)
        capture = os.path.join(scratch, "frames")
        config = os.path.join(scratch, "config")
        os.makedirs(config)
        environment = dict(os.environ, XDG_DATA_HOME=os.path.join(scratch, "documents"), XDG_CONFIG_HOME=config)
        with open(capture + ".log", "w") as out:
            # Paced: the released answer must land before the run's last frame, which unpaced
            # frames without drawing reach in a blink on an idle machine and never on a loaded one.
            process = subprocess.Popen([player, "--headless", "--frame-pace", WALL_CLOCK_PACE, "--frames", "600", "--data", app, "--device-profile", profile,
                                        "--input", script, "--capture", capture, "--capture-every", "120",
                                        "--frame-time", "0.0166667", "--draw-captures-only"], stdout=out,
                                       stderr=subprocess.STDOUT, env=with_own_runtime_folder(environment, capture + ".log"))
            try:
                # The reply is released once the held frame is on disk (the next capture is the
                # writer's sign that the first is complete).
                web.wait_for_line(lambda line: "held" in line)
                deadline = time.monotonic() + RUN_LIMIT
                while not os.path.exists(os.path.join(capture, "frame_000240.png")) and process.poll() is None:
                    if time.monotonic() > deadline:
                        raise Failure("the run never captured frame 240")
                    time.sleep(0.01)
                web.cue("release")
                status = process.wait(timeout=RUN_LIMIT)
            finally:
                if process.poll() is None:
                    process.kill()
        with open(capture + ".log", errors="replace") as f:
            log = f.read()
        if status != 0:
            raise Failure(f"the waiting run ended with {status}:\n{log[-3000:]}")
        no_credentials_in(log, "the waiting run")
        # Both held frames show the indicator at rest; the released run ends on the chooser as the
        # login road shows it.
        for frame in ("000120", "000240"):
            image = os.path.join(capture, f"frame_{frame}.png")
            waiting_key_pixels(Image.open(image).convert("RGB"), f"frame {frame}")
            matches_golden(image, "login_waiting_frame_000120", waiting_key_pixels)
        matches_golden(os.path.join(capture, "frame_000600.png"), "login_chooser_frame_000300_en", chooser_key_pixels(False))
    finally:
        web.stop()
        game.stop()


# --- practice battles: the battle type dialog, a battle to its end, its hash ----------------------

# The practice road at 640 x 480 (one design pixel a screen pixel; touch y from the top): the
# title's Practice button, the dialog's first choice, a drag of the card bar 300 to the left
# from frame 800, the battle's menu opened and closed, then the result button once the battle
# is over (it ends near frame 1215 of this run).
PRACTICE_FRAMES = 2750
PRACTICE_CAPTURES = {"000250": "dialog", "000750": "battle", "001000": "dragged", "001100": "menu", "002500": "result",
                     "002750": "title"}
PRACTICE_MENU = (1050, 1150)  # the frames the Menu button opens and closes the battle's menu
# The frame the drag starts at, its design x (on the ninth card as the bar opens), and how far it
# goes (to the left, past the bar's end).
PRACTICE_BAR_DRAG = (800, 300, -600)
# The run on the null device taps the title's Practice button again once it is back, and the
# dialog's first choice, and ends in the second battle's first frames.
PRACTICE_AGAIN = 2750  # the frame of the title golden
PRACTICE_NULL_FRAMES = 3050
# The pace of a practice battle, by its clock: a passive player loses within eight minutes, an
# active one wins the Easy battle within five (its run on the null device, 0.1 s a frame).
PRACTICE_PASSIVE_SECONDS = 480
PRACTICE_ACTIVE_SECONDS = 300
PRACTICE_ACTIVE_FRAMES = 3300


def card_bar_reach(count, half_view=320):
    """How far the card bar moves either way from its home: its half span (its cards 75 apart,
    the card's width at each end) past the view's half width, or none when its cards fit."""
    card = prefab_objects("BattleScreen")["Card0"]["fields"]["Tarq.UISprite"]
    return max(0.0, 37.5 * (count - 1) + card["width"] / 2 - half_view)


def card_x(i, count, half_view=320):
    """Card i's design x as a battle opens: its place on the bar (x = -37.5 x (count - 1) + 75 i)
    with the bar at its first card, moved right by its reach."""
    return -37.5 * (count - 1) + 75 * i + card_bar_reach(count, half_view)


def view_scale(width, height):
    """Screen pixels a design pixel: the UI root fits its 640 x 480 design inside the view (its
    height at 4:3 and wider, its width in a narrower view such as 5:4)."""
    return min(height / 480, width / 640)


def design_point(image, x, y):
    """The pixel of design point (x, y): the UI root fits its 640 x 480 design inside the view
    (one design pixel a pixel at 640 x 480, 1.6 in the 1024 x 768 window)."""
    width, height = image.size
    scale = view_scale(width, height)
    return int(round(width / 2 + x * scale)), int(round(height / 2 - y * scale))


def practice_script(path, again=False):
    """The practice road's input script; `again` taps Practice and the first choice once more
    from the title that came back (PRACTICE_AGAIN)."""
    scene = {o["name"]: o for o in loopback.P.sheet["scenes"]["scenes"][0]["objects"]}
    px, py = scene["Practice"]["position"]
    dialog = prefab_objects("BattleTypeDialog")
    cx, cy = dialog["Choice1"]["position"]
    screen = prefab_objects("BattleScreen")
    rx, ry = screen["Result"]["position"]
    bar_y = 240 - screen["CardBar"]["position"][1]
    start, from_x, distance = PRACTICE_BAR_DRAG
    # The battle's menu opened over the running battle and closed again.
    mx, my = screen["MenuButton"]["position"]
    # The result continues on a tap anywhere, here well below its banner.
    taps = [(10, (px, py)), (260, (cx, cy)), (PRACTICE_MENU[0], (mx, my)), (PRACTICE_MENU[1], (mx, my)), (2600, (rx, ry - 150))]
    if again:
        taps += [(PRACTICE_AGAIN, (px, py)), (PRACTICE_AGAIN + 250, (cx, cy))]
    with open(path, "w") as f:
        for frame, (x, y) in taps:
            f.write(f"{frame} touch 1 began {320 + x} {240 - y}\n{frame + 2} touch 1 ended {320 + x} {240 - y}\n")
            if frame == 260:
                # From a card near the view's right edge, sideways in ten steps.
                f.write(f"{start} touch 1 began {320 + from_x} {bar_y}\n")
                for step in range(1, 11):
                    f.write(f"{start + step} touch 1 moved {320 + from_x + distance * step // 10} {bar_y}\n")
                f.write(f"{start + 12} touch 1 ended {320 + from_x + distance} {bar_y}\n")


def practice_key_pixels(kind, deck="offline_15"):
    """Each captured frame's key pixels from the prefabs' and the sheet's numbers: the dialog's
    panel fill inside it and the button fill beside each choice's label; in the battle the
    battle camera's background above the field and each shown card's frame fill below its
    icon, the offline deck's 15 cards at x = -37.5 x 14 + 75 i on a bar that opens 240 to the
    right, the first card's edge on the view's (dragged: moved 240 to the left of its home, as far
    as brings the last card's edge to the view's edge); the Menu button's fill beside
    its label, clear of both nameplates, each name's ink clear of its bar, and the three counters'
    ink above the cards; the lose
    banner's fill at the result button left of its word (the local player, who deploys nothing
    without funds, loses) and the word's white ink in the language's text; the title."""
    if kind == "title":
        return None

    def check(image, name):
        px = image.load()

        def expect(x, y, colour, what, tolerance=2):
            point = design_point(image, x, y)
            if not all(abs(p - q) <= tolerance for p, q in zip(px[point], colour)):
                raise Failure(f"{name}: {what} at {point} is {px[point]}, not {colour}")

        if kind == "dialog":
            dialog = prefab_objects("BattleTypeDialog")
            panel = dialog["BattleTypeDialog"]["fields"]["Tarq.UISprite"]
            w, h = panel["width"], panel["height"]
            for x, y in ((-w / 2 + 40, 0), (w / 2 - 40, 0), (-w / 2 + 40, -h / 2 + 40)):
                expect(x, y, svg_fill(panel["spriteName"]), "the dialog's panel")
            for i in range(1, 5):
                bx, by = dialog[f"Choice{i}"]["position"]
                bw = dialog[f"Choice{i}"]["fields"]["Tarq.UISprite"]["width"]
                for dx in (-0.42, 0.42):
                    expect(bx + dx * bw, by, svg_fill("button"), f"choice {i}")
            return
        screen = prefab_objects("BattleScreen")
        if kind == "battle":
            # The local player's income gauge under its nameplate: full at the sheet's income cap,
            # filled to the sheet's starting income (the passive player deploys nothing): its fill
            # half way to that mark, the dark field a quarter of the gauge past it.
            cap = next(v for k, v in next(t for t in loopback.P.sheet["tables"]["tables"] if t["name"] == "Tuning")["rows"]
                       if k == "incomeCap")
            plate, gauge = screen["Nameplate0"]["position"], screen["Nameplate0Income"]
            gw = gauge["fields"]["Tarq.UISprite"]["width"]
            left, gy = plate[0] + gauge["position"][0] - gw / 2, plate[1] + gauge["position"][1]
            mark = loopback.game_content.rules(loopback.P.sheet)["start_income"] / cap
            expect(left + gw * mark / 2, gy, svg_fill(gauge["fields"]["Tarq.UISprite"]["spriteName"]), "the income gauge's fill", 24)
            past = px[design_point(image, left + gw * (mark + 0.25), gy)]
            if max(abs(p - q) for p, q in zip(past, svg_fill("button"))) < 60:
                raise Failure(f"{name}: the income gauge is filled past {mark:.2f} of the cap {cap}: {past}")
        if kind in ("battle", "dragged"):
            scene = loopback.P.sheet["scenes"]["scenes"][0]["objects"]
            background = tuple(round(c * 255) for c in next(o for o in scene if o["name"] == "Battle Camera")["camera"]["background"])
            expect(0, 130, background, "the battlefield's background")
            bar = screen["CardBar"]["position"][1]
            card = screen["Card0"]["fields"]["Tarq.UISprite"]
            units = next(d for d in loopback.P.sheet["decks"]["decks"] if d["role"] == deck)["units"]
            count = len(units)
            colours = {lib["unit"]: lib["colour"] for a in loopback.P.sheet["sprites"]["atlases"] for lib in a.get("libraries", []) if "unit" in lib}
            icon = screen["Card0Icon"]
            icon_height = icon["fields"]["Tarq.UISprite"]["height"]
            # Dragged, the bar moves as far as brings its last card's edge to the view's edge: the
            # bar's half span past the view's half width (the drag goes further to the left).
            reach = card_bar_reach(count)
            shift = max(-reach, reach + PRACTICE_BAR_DRAG[2]) if kind == "dragged" else reach
            if kind == "dragged" and shift != -reach:
                raise Failure(f"{name}: the drag of {PRACTICE_BAR_DRAG[2]} does not reach the bar's end ({2 * reach} away)")
            for i in range(count):
                x = -37.5 * (count - 1) + 75 * i + shift
                if abs(x) + card["width"] / 2 <= 320:
                    expect(x, bar - card["height"] / 2 + 6, svg_fill(card["spriteName"]), f"card {i}'s frame")
                    # The card's picture: its unit's body colour at the waist, (16, 20) of the
                    # 32-pixel body drawn over the icon's height, the icon white while the card
                    # is affordable or not yet refreshed.
                    waist = bar + icon["position"][1] + icon_height / 2 - 20 / 32 * icon_height
                    colour = tuple(int(colours[units[i]][k:k + 2], 16) for k in (1, 3, 5))
                    expect(x, waist, colour, f"card {i}'s picture of unit {units[i]}")
            # The two nameplates' names (the player and the opponent): light ink in each name's
            # box above its plate's bar (white glyphs of the baked font, thin at the text
            # mesh's 0.6 scale, their line hanging below the anchor).
            for plate in ("Nameplate0", "Nameplate1"):
                nx, ny = screen[plate]["position"]
                lx, ly = screen[plate + "Name"]["position"]
                ink = 0
                for dx in range(-40, 41):
                    for dy in range(-12, 5):
                        ink += min(px[design_point(image, nx + lx + dx, ny + ly + dy)]) > 150
                if ink < 15:
                    raise Failure(f"{name}: the {plate}'s name shows no white ink")
                # The name stands clear of its bar: the two rows above the bar's top edge under
                # the name's box show the battlefield's background, no glyph cut by the bar.
                # The bar's top edge, or its track's where the track stands out above it.
                hp = screen[plate + "Hp"]
                top = ny + hp["position"][1] + max(screen[plate + part]["fields"]["Tarq.UISprite"]["height"] / 2
                                                   for part in ("Hp", "Track") if plate + part in screen)
                for dx in range(-40, 41):
                    for dy in (1, 2):
                        expect(nx + lx + dx, top + dy, background, f"the gap between the {plate}'s name and its bar")
            # The Menu button beside its label, its box clear of both nameplates' boxes.
            mx, my = screen["MenuButton"]["position"]
            menu = screen["MenuButton"]["fields"]["Tarq.UISprite"]
            expect(mx - menu["width"] / 2 + 6, my, svg_fill("button"), "the Menu button")
            for plate in ("Nameplate0", "Nameplate1"):
                px0, py0 = screen[plate]["position"]
                left = px0 + screen[plate + "Avatar"]["position"][0] - screen[plate + "Avatar"]["fields"]["Tarq.UISprite"]["width"] / 2
                hp = screen[plate + "Hp"]
                right = px0 + hp["position"][0] + hp["fields"]["Tarq.UISprite"]["width"] / 2
                if left < mx + menu["width"] / 2 and mx - menu["width"] / 2 < right and abs(my - py0) < (menu["height"] + screen[plate]["collider"]["size"][1]) / 2:
                    raise Failure(f"{name}: the Menu button lies over {plate}")
            # The three counters' light ink in their boxes, all above the card row.
            top_of_cards = bar + card["height"] / 2
            for counter in ("Counter1", "Counter2", "Counter3"):
                cx, cy = screen[counter]["position"]
                label = screen[counter]["fields"]["Tarq.UILabel"]
                if cy - label["height"] / 2 < top_of_cards:
                    raise Failure(f"{name}: {counter} lies under the card row")
                # Thin glyphs of 18 pixels: light ink well above the dark field (its channels below 40).
                ink = sum(min(px[design_point(image, cx + dx, cy + dy)]) > 90
                          for dx in range(-label["width"] // 2, label["width"] // 2) for dy in range(-8, 9))
                if ink < 8:
                    raise Failure(f"{name}: {counter} shows no ink")
        if kind == "menu":
            # The battle's menu: every control inside its panel (the sheet's rectangles), the
            # panel's fill in its margins, the camera button and the quit button (here: the end of
            # a battle without a match) in their fill at both ends.
            menu = screen["Menu"]
            mx, my = menu["position"]
            mw, mh = menu["fields"]["Tarq.UISprite"]["width"], menu["fields"]["Tarq.UISprite"]["height"]
            for o in screen.values():
                if o.get("parent") not in ("Menu", "CameraMode", "Quit0"):
                    continue
                widget = o.get("fields", {}).get("Tarq.UISprite") or o.get("fields", {}).get("Tarq.UILabel")
                x, y = design_centre(screen, o["name"])
                if (abs(x - mx) + widget["width"] / 2 > mw / 2 or abs(y - my) + widget["height"] / 2 > mh / 2):
                    raise Failure(f"{name}: the menu's {o['name']} reaches outside its panel")
            # Between the camera button and the quit button, above the caption, below the quit
            # button: inside the panel sprite's stroke (2 of its 64 units) and its filtering.
            for x, y in ((mx - 80, my - 13), (mx + 80, my - 13), (mx, my + mh / 2 - 7), (mx, my - mh / 2 + 6)):
                expect(x, y, svg_fill("panel"), "the menu's panel")
            for button in ("CameraMode", "Quit0"):
                bx, by = design_centre(screen, button)
                bw = screen[button]["fields"]["Tarq.UISprite"]["width"]
                for dx in (-0.45, 0.45):
                    expect(bx + dx * bw, by, svg_fill("button"), f"the menu's {button} button")
        if kind == "result":
            rx, ry = screen["Result"]["position"]
            # Left of the word: the word is at most as wide as the label, 180 of the banner's 220.
            word = screen["ResultLabel"]["fields"]["Tarq.UILabel"]
            expect(rx - word["width"] / 2 + 10, ry, svg_fill("banner_lose"), "the lose banner")
            # The word: white ink inside the label's box, as many pixels as its glyphs cover.
            ink = sum(min(px[design_point(image, rx + dx, ry + dy)]) > 200
                      for dx in range(-word["width"] // 2, word["width"] // 2) for dy in range(-word["height"] // 2, word["height"] // 2))
            if ink < 60:
                raise Failure(f"{name}: the result banner shows no word ({ink} white pixels)")
    return check


def game_log_entries(log):
    """The game's own log entries in a run's log: each message the managed code logged, with the
    script stack that logged it, through its file line (none of the device's or timing lines).
    The time a failed connection took, which the HTTP stack's error text names ("Failed to connect
    to ... after 1 ms"), is the machine's, not the game's: it reads "after N ms"."""
    lines = log.splitlines()
    entries = []
    for i in range(len(lines) - 1):
        if lines[i + 1].startswith("VeltoEngine.DebugLogHandler:"):
            end = next((j for j in range(i + 1, len(lines)) if lines[j].startswith("(Filename: ")), len(lines) - 1)
            entries.append(re.sub(r"\bafter \d+ ms\b", "after N ms", "\n".join(lines[i:end + 1])))
    return entries


def practice(scratch, player, data):
    script = os.path.join(scratch, "practice.txt")
    practice_script(script)
    with open(os.path.join(HERE, "practice_battle_hash.txt")) as f:
        kept = f.read().strip()
    hashes = []
    # Two English runs, then one on a Chinese system: the same battle, its HUD's texts in Chinese.
    for run in ("first", "second", "chinese"):
        language = "zh-Hans" if run == "chinese" else "en"
        profile = os.path.join(scratch, f"profile-{language}.json")
        with open(profile, "w") as f:
            json.dump({"model": "iPhone8,1", "languages": [language]}, f)
        documents = os.path.join(scratch, f"documents-{run}")
        os.makedirs(documents)
        capture = os.path.join(scratch, run)
        run_player(player, ["--frames", str(PRACTICE_FRAMES), "--data", data, "--device-profile", profile, "--input", script,
                            "--capture", capture, "--capture-every", "50", "--frame-time", "0.1", "--random-seed", "7",
                            "--battle-trace"],
                   capture + ".log", dict(os.environ, XDG_DATA_HOME=documents))
        with open(capture + ".log", errors="replace") as f:
            log = f.read()
        lines = [line for line in log.splitlines() if line.startswith("battle-hash ")]
        if len(lines) != 1:
            raise Failure(f"the {run} run printed {len(lines)} battle-hash lines:\n{log[-3000:]}")
        hashes.append(lines[0])
        if run == "first":
            drawn_entries = game_log_entries(log)
            for frame, kind in PRACTICE_CAPTURES.items():
                matches_golden(os.path.join(capture, f"frame_{frame}.png"), f"practice_{kind}_frame_{frame}", practice_key_pixels(kind))
        if run == "chinese":
            for frame, kind in PRACTICE_CAPTURES.items():
                if kind in ("battle", "menu", "result"):
                    matches_golden(os.path.join(capture, f"frame_{frame}.png"), f"practice_{kind}_frame_{frame}_zh-Hans",
                                   practice_key_pixels(kind))
    if len(set(hashes)) != 1:
        raise Failure(f"the runs printed {hashes!r}")
    if hashes[0] != kept:
        raise Failure(f"the battle hash {hashes[0]!r} is not the kept {kept!r}")
    # The null device draws nothing, but the player behaves the same: its taps land on the
    # title, the dialog and the result button, the battle plays to the same hash and the game
    # logs what the drawn run logged; the title that comes back starts a second battle.
    def null_run(name, write_script, frames):
        """A run on the null device of the script the function writes: its log."""
        script = os.path.join(scratch, f"practice-{name}.txt")
        write_script(script)
        documents = os.path.join(scratch, f"documents-{name}")
        os.makedirs(documents)
        run_player(player, ["--frames", str(frames), "--data", data, "--device-profile", os.path.join(scratch, "profile-en.json"),
                            "--input", script, "--frame-time", "0.1", "--random-seed", "7", "--battle-trace", "-null-gfx-device"],
                   os.path.join(scratch, f"{name}.log"), dict(os.environ, XDG_DATA_HOME=documents))
        with open(os.path.join(scratch, f"{name}.log"), errors="replace") as f:
            return f.read()
    log = null_run("null", lambda path: practice_script(path, again=True), PRACTICE_NULL_FRAMES)
    entries = game_log_entries(log)
    if entries[:len(drawn_entries)] != drawn_entries:
        raise Failure(f"the null device's run logged {entries!r},\nnot the drawn run's {drawn_entries!r} first")
    if not any(e.startswith("battle-start mode 1 selection 0 ") for e in entries[len(drawn_entries):]):
        raise Failure(f"the title that came back on the null device started no second battle:\n{log[-3000:]}")
    # The pace: the passive player (who only drags the bar) has lost within eight minutes of the
    # battle's clock, and an active one, choosing the Knight and the Catapult in turn, wins the
    # Easy battle within five.
    passive = int(hashes[0].split()[-1]) * 0.1
    if passive > PRACTICE_PASSIVE_SECONDS:
        raise Failure(f"the passive player's battle ran {passive:.0f} s of its clock, past {PRACTICE_PASSIVE_SECONDS} s")
    lines = null_run("active", practice_active_script, PRACTICE_ACTIVE_FRAMES).splitlines()
    ended = [line for line in lines if line.startswith(("battle-hash ", "battle-units "))]
    if len(ended) != 2 or int(ended[0].split()[-1]) * 0.1 > PRACTICE_ACTIVE_SECONDS or \
            not ended[1].split()[1].startswith(f"0:{loopback.P.sheet['tables']['leaders'][0]['id']}"):
        raise Failure(f"the active player's Easy battle ended {ended}, not won within {PRACTICE_ACTIVE_SECONDS} s of its clock")


def practice_active_script(path):
    """Practice, the dialog's first choice, the card bar dragged to its far end (the Knight and
    the Catapult lie beyond the view's right edge as it opens at its first card), then a card each
    round: the Knight and the Catapult of the offline deck in turn (its cards at
    x = -37.5 x 14 + 75 i, the bar moved left by its reach)."""
    scene = {o["name"]: o for o in loopback.P.sheet["scenes"]["scenes"][0]["objects"]}
    dialog = prefab_objects("BattleTypeDialog")
    deck = next(d for d in loopback.P.sheet["decks"]["decks"] if d["role"] == "offline_15")["units"]
    screen = prefab_objects("BattleScreen")
    bar_y = screen["CardBar"]["position"][1]
    reach = 37.5 * (len(deck) - 1) + screen["Card0"]["fields"]["Tarq.UISprite"]["width"] / 2 - 320
    lines = [tap(10, *scene["Practice"]["position"]), tap(260, *dialog["Choice1"]["position"])]
    _, from_x, distance = PRACTICE_BAR_DRAG
    lines.append(f"315 touch 1 began {320 + from_x} {240 - bar_y}\n")
    lines += [f"{315 + step} touch 1 moved {320 + from_x + distance * step // 10} {240 - bar_y}\n" for step in range(1, 11)]
    lines.append(f"327 touch 1 ended {320 + from_x + distance} {240 - bar_y}\n")
    reach = card_bar_reach(len(deck))
    for k, frame in enumerate(range(330, PRACTICE_ACTIVE_FRAMES, 310)):
        unit = (9, 8)[k % 2]
        lines.append(tap(frame, -37.5 * (len(deck) - 1) + 75 * deck.index(unit) - reach, bar_y))
    with open(path, "w") as f:
        f.write("".join(lines))


# --- the desktop road: a person's double click and back key, through the window's queue -----------
# Headless at 640 x 480 on the null device, the script's window lines put into the queue of a
# window on SDL's dummy driver; design (x, y) at window (320 + x, 240 - y).
DESKTOP_FRAMES = 600
# In the battle (clicks a double click apart or more): the Menu drop-down opened, its camera-mode
# button pressed, Escape, and a click where that button was.
DESKTOP_MENU, DESKTOP_CAMERA, DESKTOP_MENU_ESCAPE, DESKTOP_CAMERA_AGAIN = 420, 480, 510, 560


def desktop(scratch, player, data):
    """Escape on the title changes nothing. A double click on the title's Practice (two clicks 8
    frames apart at 1/60 s) opens the battle type dialog and nothing more: its second click lands
    where the dialog's Expert button now is, and a press that began its run of quick presses
    before the dialog was shown goes to nothing. Escape then closes the dialog as its close button
    does: the click that follows at the Easy button's place finds the title there, and starts
    nothing. Practice again and Normal start the one battle of the run, its mode 2 (the dialog's
    choices are modes 1 to 4). In the battle the Menu drop-down opens and its camera-mode button
    switches the battle camera's mode; Escape closes the drop-down (the Menu button's back key), so
    a click where that button was switches nothing: the mode kept in the preference store is the
    one switch away from the default."""
    scene = {o["name"]: o for o in loopback.P.sheet["scenes"]["scenes"][0]["objects"]}
    dialog = prefab_objects("BattleTypeDialog")

    def click(frame, point):
        x, y = point[:2]
        return f"{frame} window click {320 + x:g} {240 - y:g}\n"
    practice, easy, normal = scene["Practice"]["position"], dialog["Choice1"]["position"], dialog["Choice2"]["position"]
    expert = dialog["Choice4"]["position"]
    battle = prefab_objects("BattleScreen")
    camera = design_centre(battle, "CameraMode")
    if abs(practice[1] - expert[1]) > 20:
        raise Failure(f"the dialog's Expert button {expert} is no longer where the title's Practice {practice} is")
    script = os.path.join(scratch, "desktop.txt")
    with open(script, "w") as f:
        # Escape on the title first: it does nothing there, and asks nothing.
        f.write("5 window move 320 400\n8 window key escape\n" + click(20, practice) + click(28, practice)
                + "80 window key escape\n"
                + click(120, easy) + click(160, practice) + click(200, normal)
                + click(DESKTOP_MENU, battle["MenuButton"]["position"]) + click(DESKTOP_CAMERA, camera)
                + f"{DESKTOP_MENU_ESCAPE} window key escape\n" + click(DESKTOP_CAMERA_AGAIN, camera))
    log = os.path.join(scratch, "desktop.log")
    run_player(player, ["--frames", str(DESKTOP_FRAMES), "--data", data, "--input", script, "--frame-time", "0.0166667",
                        "--random-seed", "7", "--battle-trace", "-null-gfx-device"], log)
    with open(log, errors="replace") as f:
        text = f.read()
    if "found no window to push into" in text:
        raise Failure(f"the window lines found no window:\n{text[-2000:]}")
    starts = [line for line in text.splitlines() if line.startswith("battle-start ")]
    if len(starts) != 1 or not starts[0].startswith("battle-start mode 2 "):
        raise Failure(f"the desktop road started {starts}, not the one Normal practice battle:\n{text[-3000:]}")
    key = next(k["key"] for k in loopback.P.sheet["preferences"]["keys"] if k["role"] == "battle_camera_mode")
    stores = [os.path.join(d, n) for d, _, names in os.walk(log + ".config") for n in names if n == "preferences"]
    kept = [line.split("\t")[2] for p in stores for line in open(p, encoding="utf-8").read().splitlines()
            if line.split("\t")[1:2] == [key]]
    if kept != ["0"]:
        raise Failure(f"the battle camera's kept mode is {kept}, not the one switch from automatic (0): the Menu "
                      f"drop-down {'stayed open after Escape' if kept == ['1'] else 'was not reached'}")


# --- a damaged table in the preference store ------------------------------------------------------

def damaged_table(scratch, player, data):
    """Practice over a preference store whose cached table is damaged (the unit table emptied,
    cut mid-line so that the main units are missing, with number cells its reader refuses:
    "NaN" and a 20-digit number, or with its first header cell "name" written "n\x1dme" or
    "nXme"; the tuning table with a value "NaN"): the store's copy is set aside with one line,
    the shipped table is used, and the battle plays to the kept practice hash with no exception."""
    script = os.path.join(scratch, "practice.txt")
    practice_script(script)
    profile = os.path.join(scratch, "profile.json")
    with open(profile, "w") as f:
        json.dump({"model": "iPhone8,1", "languages": ["en"]}, f)
    with open(os.path.join(HERE, "practice_battle_hash.txt")) as f:
        kept = f.read().strip()
    sheet_tables = {t["name"]: t for t in loopback.P.sheet["tables"]["tables"]}

    def text_of(name, change=None):
        """The table's text as the store holds it (lines joined by an escaped line feed), its
        rows passed through `change` first."""
        table = sheet_tables[name]
        rows = [list(r) for r in table["rows"]]
        if change:
            change(rows)
        return "\\n".join([",".join(c["name"] for c in table["columns"])] + [",".join(str(v) for v in r) for r in rows])

    def unreadable_units(rows):
        rows[0][6] = "NaN"  # hitPoints
        rows[1][1] = "12345678901234567890"  # id

    def unreadable_tuning(rows):
        rows[3][1] = "NaN"  # roundSeconds

    units = text_of("Units")
    with open(os.path.join(data, "Info.json")) as f:
        bundle = json.load(f)["CFBundleIdentifier"]
    cases = (("empty", "Units", ""), ("cut", "Units", units[:units.index("\\n") + 2 + len(units.split("\\n")[1]) // 2]),
             ("unreadable-units", "Units", text_of("Units", unreadable_units)),
             ("unreadable-tuning", "Tuning", text_of("Tuning", unreadable_tuning)),
             # The header's first cell damaged: no column "name" for the units' prefabs.
             ("header-control", "Units", units.replace("name", "n\x1dme", 1)),
             ("header-letter", "Units", units.replace("name", "nXme", 1)))
    for name, table, damaged in cases:
        config, documents = os.path.join(scratch, f"config-{name}"), os.path.join(scratch, f"documents-{name}")
        folder = os.path.join(config, "velto", bundle)
        os.makedirs(folder)
        os.makedirs(documents)
        with open(os.path.join(folder, "preferences"), "w") as f:
            f.write(f"velto preferences 1\ns\ttable_{table}\t{damaged}\n")
        capture = os.path.join(scratch, name)
        run_player(player, ["--frames", str(PRACTICE_FRAMES), "--data", data, "--device-profile", profile, "--input", script,
                            "--frame-time", "0.1", "--random-seed", "7", "--battle-trace"],
                   capture + ".log", dict(os.environ, XDG_DATA_HOME=documents, XDG_CONFIG_HOME=config))
        with open(capture + ".log", errors="replace") as f:
            log = f.read()
        if log.count(f"DataTableCache: the stored table {table} cannot be used") != 1 or \
                (name.startswith("header") and "cannot be used (no column name)" not in log):
            raise Failure(f"the {name} table was not set aside with one line:\n{log[-3000:]}")
        if "Unhandled Exception" in log or "UnitCatalog:" in log:
            raise Failure(f"the {name} run read a table it could not use:\n{log[-3000:]}")
        lines = [line for line in log.splitlines() if line.startswith("battle-hash ")]
        if lines != [kept]:
            raise Failure(f"the {name} run printed {lines}, not the kept {kept!r}:\n{log[-3000:]}")


# --- the Metal device against OpenGL ES: the title, the home road and a battle frame --------------

MAGENTA = (255, 0, 255)  # the error shader's colour: a pass drawn without its program
METAL_BATTLE_FRAMES = 750  # a battle frame of the practice road (its golden in the practice run)
# The runs go by the fixed frame time, so that each device's frames show the same moment of the road.
# The data maker's options of both devices' folders: anisotropic filtering is left to each texture
# (its own level, 1), since bilinear textures forced to an anisotropy of 9, as the default quality
# level does, are filtered by Mesa's software driver as a blur of about 0.2 of each neighbouring
# texel even at one texel a pixel, where a Metal device, and the stand-in, read the texel itself.
METAL_MAKER_OPTIONS = {"gles": ["--anisotropy-per-texture"], "metal": ["--anisotropy-per-texture", "--metal"]}


# At most this share of a frame's pixels may be more than 1 per channel apart, and none by more
# than METAL_LARGEST: where the software driver's and the stand-in's bilinear sampling round
# differently (at the corners of stretched sprites, 2 or 3 apart at up to 75 pixels of a frame).
METAL_DIFFERING_SHARE, METAL_LARGEST = 0.001, 3


def metal_frame_matches(gles, metal, name):
    """The Metal device's frame against OpenGL ES's: within 1 per channel but for a few pixels
    within METAL_LARGEST, something drawn besides one colour, and no pixel of the error shader's
    magenta."""
    a, b = Image.open(gles).convert("RGB"), Image.open(metal).convert("RGB")
    if a.size != b.size:
        raise Failure(f"{name}: the Metal frame is {b.size}, the OpenGL ES one {a.size}")
    if a.getcolors(1) is not None:  # a list of its one colour; None past one (counting stops there)
        raise Failure(f"{name}: the OpenGL ES frame is one colour")
    first_magenta = next(iter(pixels_over(ImageChops.invert(channel_gaps(b, Image.new("RGB", b.size, MAGENTA))), 254)), None)
    if first_magenta:
        raise Failure(f"{name}: the Metal frame's pixel {first_magenta} is the error shader's magenta")
    gaps = channel_gaps(a, b)
    for x, y in pixels_over(gaps, METAL_LARGEST)[:1]:
        raise Failure(f"{name}: the Metal frame's pixel ({x}, {y}) is {b.getpixel((x, y))}, OpenGL ES drew {a.getpixel((x, y))}")
    differing = len(pixels_over(gaps, 1))
    if differing > METAL_DIFFERING_SHARE * a.size[0] * a.size[1]:
        raise Failure(f"{name}: {differing} pixels are more than 1 per channel apart")


def metal_road(scratch, player, maker, data, sheet):
    """The game's data folder built twice by the data maker, once listing Metal first: the title
    at frame 60, the home road (Start, Guest, the name entry, the home page) against the loopback
    web-API and game-server peers, and the practice road to a battle frame, each run on both
    devices. Every captured frame of the Metal runs matches the OpenGL ES one (metal_frame_matches);
    no run reports a shader it cannot draw, and the Metal runs draw through the Metal device."""
    practice = os.path.join(scratch, "practice.txt")
    practice_script(practice)
    road = os.path.join(scratch, "road.txt")
    with open(road, "w", encoding="utf-8") as f:
        f.write(HOME_ROAD)
    runs = {  # name: (arguments, input script)
        "title": (["--frames", "60", "--frame-time", "0.0166667", "--random-seed", "7"], None),
        "road": (["--frames", str(HOME_FRAMES[1]), "--capture-every", "300", "--frame-time", "0.0166667", "--random-seed", "7"],
                 road),
        "battle": (["--frames", str(METAL_BATTLE_FRAMES), "--capture-every", str(METAL_BATTLE_FRAMES), "--frame-time", "0.1",
                    "--random-seed", "7"], practice),
    }
    for device in ("gles", "metal"):
        root = os.path.join(scratch, device)
        os.makedirs(root)
        game, web, configuration_url = game_and_web_peers(root, "home_road.json")
        try:
            app = login_data(root, maker, data, sheet, configuration_url, options=METAL_MAKER_OPTIONS[device])
            profile = english_profile(root)
            for name, (arguments, script) in runs.items():
                documents = os.path.join(root, "documents-" + name)
                os.makedirs(documents)
                capture = os.path.join(root, name)
                run_player(player, ["--data", app, "--device-profile", profile, "--capture", capture, *arguments,
                                    *(["--input", script] if script else [])],
                           capture + ".log", dict(os.environ, XDG_DATA_HOME=documents))
                with open(capture + ".log", errors="replace") as f:
                    log = f.read()
                if "Shader Unsupported" in log:
                    raise Failure(f"the {device} {name} run has a shader it cannot draw:\n{log[-3000:]}")
                if device == "metal" and "Initializing Metal device caps" not in log:
                    raise Failure(f"the metal {name} run did not draw through the Metal device:\n{log[-3000:]}")
            # The road got through the name entry to the home page: the typed name reached the server.
            names = [line["got"].get("data") for line in game.lines() if line.get("got", {}).get("type") == 102]
            if names != [HOME_NAME]:
                raise Failure(f"the {device} road sent the names {names}")
        finally:
            web.stop()
            game.stop()
    for name in runs:
        frames = frames_of(os.path.join(scratch, "gles", name))
        if not frames or frames != frames_of(os.path.join(scratch, "metal", name)):
            raise Failure(f"the {name} runs captured {frames} and {frames_of(os.path.join(scratch, 'metal', name))}")
        for frame in frames:
            metal_frame_matches(os.path.join(scratch, "gles", name, frame), os.path.join(scratch, "metal", name, frame),
                                f"{name} {frame}")


# --- the battle camera at 60 fps: practice battle 1 (Show(1)) with drags and a pinch --------------

# At 640 x 480 with the fixed frame time of 1/60 s: the title's Practice button at frame 10, the
# dialog's first choice (BattleStartOverlay::Show(1)) at 40; a pinch out at 200 (two fingers 40
# pixels apart spread by 24 pixels a frame over 10 frames; it counts once they are past the
# gesture manager's 25 pixels of stillness, from the third frame: the battle camera's zoom from
# 220 by 2 x 24 a frame to its ceiling of 330; the scene's camera has no toolkit lens, so its
# orthographic size of 6, the view at the start zoom, eases to 6 x 330 / 220 = 9); then two drags
# from the field's top right to its bottom left at 480 and 520 that carry the view's target past
# its clamp to (8, 4) (560 pixels to the left and 280 down at 18 / 480 units a pixel, a drag speed
# of 1.5 and 330 / 240 for the zoom above 240: 43.3 and 21.7 units); frame 600 is inside the 2 s
# hold after the last.
CAMERA_FRAME_TIME = "0.0166667"
CAMERA_CAPTURE_EVERY = 60
CAMERA_DRAGS = (480, 520)
CAMERA_DRAG_FROM, CAMERA_DRAG_TO = (600, 100), (40, 380)
CAMERA_LAST_FRAME = int(os.environ.get("VELTO_BATTLE_CAMERA_FRAMES", "0")) or 7200  # the battle ends near frame 6660
# The battle camera: 6 units of half height over 240 pixels (40 pixels a unit) at the start zoom
# of 220, 9 units (26.7 pixels a unit) once pinched out to 330; its target held in x within 8 and
# y within 4 of the field's middle.
CAMERA_SCENE_SIZE, CAMERA_START_ZOOM, CAMERA_PINCHED_ZOOM = 6.0, 220.0, 330.0
CAMERA_PIXELS_PER_UNIT = 480 / (2 * CAMERA_SCENE_SIZE)
CAMERA_PINCHED_PIXELS_PER_UNIT = 480 / (2 * CAMERA_SCENE_SIZE * CAMERA_PINCHED_ZOOM / CAMERA_START_ZOOM)
CAMERA_CLAMP = (8.0, 4.0)
# The right main unit, the King (unit 1001): its library's colour fills rows 2 (the crown's
# solid top) to 27 (the body's bottom) of the 32-pixel leader sprite, at the units' atlas scale
# of 25 pixels a unit, and main units are drawn 1.4 times their size: 1.4 units tall.
CAMERA_KING_HEIGHT = (27 - 2) / 25 * 1.4


def battle_camera_script(path):
    scene = {o["name"]: o for o in loopback.P.sheet["scenes"]["scenes"][0]["objects"]}
    px, py = scene["Practice"]["position"]
    cx, cy = prefab_objects("BattleTypeDialog")["Choice1"]["position"]
    lines = []
    for frame, (x, y) in ((10, (px, py)), (40, (cx, cy))):
        lines += [f"{frame} touch 1 began {320 + x} {240 - y}", f"{frame + 2} touch 1 ended {320 + x} {240 - y}"]
    # Two fingers 40 pixels apart spread to 280 apart over 10 frames: a pinch out.
    lines += ["200 touch 1 began 300 200", "200 touch 2 began 340 200"]
    for step in range(1, 11):
        lines += [f"{200 + step} touch 1 moved {300 - 12 * step} 200", f"{200 + step} touch 2 moved {340 + 12 * step} 200"]
    lines += ["212 touch 1 ended 180 200", "212 touch 2 ended 460 200"]
    (ax, ay), (bx, by) = CAMERA_DRAG_FROM, CAMERA_DRAG_TO
    for start in CAMERA_DRAGS:
        lines.append(f"{start} touch 1 began {ax} {ay}")
        for step in range(1, 11):
            lines.append(f"{start + step} touch 1 moved {ax + (bx - ax) * step / 10:g} {ay + (by - ay) * step / 10:g}")
        lines.append(f"{start + 14} touch 1 ended {bx} {by}")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def camera_screen_point(camera, x, y, pixels_per_unit=CAMERA_PIXELS_PER_UNIT):
    """Where the battle camera at camera = (cx, cy) draws world point (x, y) on the 640 x 480 frame."""
    return (round(320 + (x - camera[0]) * pixels_per_unit), round(240 - (y - camera[1]) * pixels_per_unit))


def king_box(px, point, reach):
    """The box of the King's body colour within reach pixels of point (None: not drawn there)."""
    colour = tuple(next(int(lib["colour"][k:k + 2], 16) for a in loopback.P.sheet["sprites"]["atlases"]
                        for lib in a.get("libraries", []) if lib.get("unit") == 1001) for k in (1, 3, 5))
    x0, y0 = point
    hits = [(x, y) for y in range(max(0, y0 - reach), min(480, y0 + reach)) for x in range(max(0, x0 - reach), min(640, x0 + reach))
            if all(abs(p - q) <= 12 for p, q in zip(px[x, y][:3], colour))]
    if not hits:
        return None
    return min(x for x, _ in hits), min(y for _, y in hits), max(x for x, _ in hits), max(y for _, y in hits)


def battle_camera_key_pixels(kind):
    """Frame 60: the battle's first second (practice_key_pixels' battle points, and both main
    units where the view at the field's middle shows them, the King as tall as its sprite at 40
    pixels a unit). Frame 600: the view pinched out to 330 and held at its clamp (8, 4): the
    right main unit (its spawn point (7.5, 0.7)) is drawn just left of the middle column, above
    the card bar, two thirds as tall as at the start, while the view's middle and the left half
    of the field above the unit are bare background (undragged, the view shows the left main
    unit at (-7.5, 0.7) in the middle). The last frame: the result's lose banner."""
    practice_check = practice_key_pixels("battle" if kind == "start" else "result")
    if kind == "last":
        return practice_check
    scene = loopback.P.sheet["scenes"]["scenes"][0]["objects"]
    background = tuple(round(c * 255) for c in next(o for o in scene if o["name"] == "Battle Camera")["camera"]["background"])

    def check(image, name):
        px = image.load()

        def drawn_near(point, half):
            x0, y0 = point
            return sum(1 for y in range(y0 - half, y0 + half + 1) for x in range(x0 - half, x0 + half + 1)
                       if any(abs(p - q) > 2 for p, q in zip(px[x, y][:3], background)))

        def king_at(point, pixels_per_unit, what):
            # The King's body drawn over its point, as tall as its sprite at this zoom (within
            # the anti-aliased edge and the idle clip's one-pixel bob).
            box = king_box(px, point, round(2 * CAMERA_KING_HEIGHT * pixels_per_unit))
            if box is None:
                raise Failure(f"{name}: no King drawn near {point} ({what})")
            height, want = box[3] - box[1] + 1, CAMERA_KING_HEIGHT * pixels_per_unit
            if abs(height - want) > 3:
                raise Failure(f"{name}: the King near {point} is {height} pixels tall, not {want:.1f} ({what})")
            if not box[0] <= point[0] <= box[2] or abs((box[1] + box[3]) / 2 - point[1]) > want / 2:
                raise Failure(f"{name}: the King's body {box} is not over its point {point} ({what})")

        if kind == "start":
            # The view still at the field's middle at the start zoom: both main units at their
            # spawn points, 20 and 620 pixels across (a unit's body stands above its point), the
            # right one, the King, 1.4 units tall at 40 pixels a unit.
            practice_check(image, name)
            for x in (-7.5, 7.5):
                at = camera_screen_point((0.0, 0.0), x, 0.7)
                if drawn_near((at[0], at[1] - 16), 10) < 60:
                    raise Failure(f"{name}: no main unit drawn near {at} (the view at the field's middle)")
            king_at(camera_screen_point((0.0, 0.0), 7.5, 0.7), CAMERA_PIXELS_PER_UNIT, "the start zoom")
            return
        # Pinched out to 330 and dragged to the clamp: the King two thirds as tall (6 / 9), at
        # 26.7 pixels a unit from the view's middle at (8, 4).
        unit = camera_screen_point(CAMERA_CLAMP, 7.5, 0.7, CAMERA_PINCHED_PIXELS_PER_UNIT)
        king_at(unit, CAMERA_PINCHED_PIXELS_PER_UNIT, f"the view pinched out at its clamp {CAMERA_CLAMP}")
        for point in ((320, 240), (120, 240), (500, 240), (300, 200)):
            if drawn_near(point, 6) != 0:
                raise Failure(f"{name}: the bare field at {point} is drawn on")
    return check


def battle_camera(scratch, player, data):
    """Practice battle 1 from the title at 60 fps with seed 7 and the battle trace, the camera
    pinched and dragged on the way, played to its end (event 10004): the run prints the battle
    hash kept in tests/Game/battle_camera_hash.txt (the same script, frame time and seed give the
    same battle), and frames 60, 600 and the last match their goldens within 1 per channel."""
    script = os.path.join(scratch, "camera.txt")
    battle_camera_script(script)
    profile = os.path.join(scratch, "profile.json")
    with open(profile, "w") as f:
        json.dump({"model": "iPhone8,1", "languages": ["en"]}, f)
    with open(os.path.join(HERE, "battle_camera_hash.txt")) as f:
        kept = f.read().strip()
    captures = {60: "start", 600: "dragged", CAMERA_LAST_FRAME: "last"}
    for run in ("first",):
        documents = os.path.join(scratch, f"documents-{run}")
        os.makedirs(documents)
        capture = os.path.join(scratch, run)
        run_player(player, ["--frames", str(CAMERA_LAST_FRAME), "--data", data, "--device-profile", profile, "--input", script,
                            "--capture", capture, "--capture-every", str(CAMERA_CAPTURE_EVERY), "--frame-time", CAMERA_FRAME_TIME,
                            "--random-seed", "7", "--battle-trace"],
                   capture + ".log", dict(os.environ, XDG_DATA_HOME=documents))
        with open(capture + ".log", errors="replace") as f:
            log = f.read()
        lines = [line for line in log.splitlines() if line.startswith("battle-hash ")]
        if len(lines) != 1:
            raise Failure(f"the {run} run printed {len(lines)} battle-hash lines:\n{log[-3000:]}")
        for frame, kind in captures.items():
            matches_golden(os.path.join(capture, f"frame_{frame:06d}.png"), f"battle_camera_{kind}_frame_{frame:06d}",
                           battle_camera_key_pixels(kind))
        if lines[0] != kept:
            raise Failure(f"the battle hash {lines[0]!r} is not the kept {kept!r}")


# --- the online road: two players, guests, home, the mode menu, matchmaking, one battle -----------

# Frames of the two players' scripts at 640 x 480 (one design pixel a screen pixel, touch y from
# the top) with the fixed frame time of 1/60 s: Start, Guest, the home page's Battle button and
# the mode menu's first mode; the second player searches well after the first, whose matchmaking
# screen is captured while its clock still reads 00:00; the result button once the battle is over.
PAIR_FRAME_TIME = "0.0166667"
PAIR_BATTLE_TAP, PAIR_MODE_TAP = 700, 760
# The two players keep step by what each run has seen, not by the wall clock: the first waits in
# matchmaking, its frames held from this frame on (an input "await") until the pairing arrives;
# the second starts once the first has captured the frame before it, and searches at its own
# PAIR_MODE_TAP. Both battles begin once the match server has both players (each run holds its
# frames until the match's first record), the first player's near this frame, as when the two
# ran side by side with the second 600 frames behind.
PAIR_PAIRING_AWAIT = 1301
# The match server starts its first round once the first player has captured this frame, past the
# battle's 6-s start countdown in its frames (its rounds are the match's, cued, not its own clock's).
PAIR_ROUND_CUE_FRAME = 1700
# The second player's frames wait from here, once its battle has begun, until the match's results
# have arrived (an input "await" for the results record's key), so its battle ends, and its
# result button is there, at the same frame of its own whatever the two runs' speeds.
PAIR_RESULTS_AWAIT = 1300
PAIR_CAPTURE_EVERY = 100
PAIR_MATCHMAKING_FRAME = 800  # 40 frames (0.67 s) after the mode: the clock still reads 00:00
PAIR_BATTLE_FRAME = 2000  # the battle's first frames (it starts near frame 1400, once both search)
PAIR_RESULT_TAP = 3900  # the battle ends near frame 3200
PAIR_RESULT_FRAME = 4500  # the experience bar's two level fills and the last fill are over (6.1 s)
# The match server drops both players once the first has captured this frame, in the battle; the
# first player's frames wait from the next one until its match connection's close (1006) is in.
PAIR_DROP_FRAME = 2200
PAIR_DROP_FRAMES = 3000  # by then the menus are back
PAIR_DEVICES = {"a": "0a1a0a1a-0000-4000-8000-00000000000a", "b": "0b2b0b2b-0000-4000-8000-00000000000b"}


def tap(frame, x, y):
    """A tap at design (x, y): began, then ended two frames later."""
    return f"{frame} touch 1 began {320 + x} {240 - y}\n{frame + 2} touch 1 ended {320 + x} {240 - y}\n"


def pair_script(path, delay, result_frame, pairing_await=None, results_await=None, drop_await=None):
    chooser = prefab_objects("LoginChooserScreen")
    home = prefab_objects("HomePage")
    menu = prefab_objects("MatchModeMenu")
    battle = prefab_objects("BattleScreen")
    with open(path, "w") as f:
        f.write(TITLE_TAP + tap(LOGIN_GUEST_FRAME, -180, design_centre(chooser, "Guest")[1]))
        f.write(tap(PAIR_BATTLE_TAP + delay, *design_centre(home, "Battle")))
        f.write(tap(PAIR_MODE_TAP + delay, *design_centre(menu, "Mode1")))
        if pairing_await:
            f.write(f"{pairing_await} await\n")
        if results_await:
            f.write(f"{results_await} await \"{loopback.P.records['match']['results']}\"\n")
        if drop_await:
            # The match server's drop closes the connection without a close frame: 1006.
            f.write(f"{drop_await} await closed 1006\n")
        if result_frame:
            f.write(tap(result_frame, *design_centre(battle, "Result")))


def pair_player(scratch, name):
    """The player's own preference folder, with its device identifier laid down before its
    first start (so the game server knows the device), and its documents folder."""
    config, documents = os.path.join(scratch, f"config-{name}"), os.path.join(scratch, f"documents-{name}")
    os.makedirs(documents)
    return config, documents


def lay_vendor_id(app, config, device):
    """The device identifier file in the player's preference folder (the game's own folder there,
    named by the data folder's bundle identifier), laid down before its first start."""
    with open(os.path.join(app, "Info.json")) as f:
        bundle = json.load(f)["CFBundleIdentifier"]
    folder = os.path.join(config, "velto", bundle)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "vendor-id"), "w") as f:
        f.write(device + "\n")


def lay_preferences(app, config, integers):
    """A preference store with the integer entries in the player's preference folder, laid down
    before its first start (the store's text form: a header, then one tab-separated entry a line)."""
    with open(os.path.join(app, "Info.json")) as f:
        bundle = json.load(f)["CFBundleIdentifier"]
    folder = os.path.join(config, "velto", bundle)
    shutil.rmtree(config, ignore_errors=True)
    os.makedirs(folder)
    with open(os.path.join(folder, "preferences"), "w") as f:
        f.write("velto preferences 1\n")
        for key, value in integers.items():
            f.write(f"i\t{key}\t{value}\n")


def start_player(player, arguments, log, environment, window=None):
    """A player run headless, or in a window of the design's size on the X server `window`."""
    out = open(log, "w")
    shown = ["--size", "640x480"] if window else ["--headless"]  # the design's size: one design pixel a pixel
    if window:
        environment = {k: v for k, v in environment.items() if k not in ("WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
        environment["DISPLAY"] = window.display
    process = subprocess.Popen([player, *shown, *unpaced(last_frame_only(drawn_captures_only(arguments), log))], stdout=out, stderr=subprocess.STDOUT,
                               env=with_own_runtime_folder(environment, log))
    process.log_file = out
    return process


def hold_until_captured(held, held_at, other, captured):
    """Stops the held run once it has captured the frame at held_at (a frame before it waits for
    what the other run sends) and lets it go on once the other run has captured its frame: an
    order of the two runs that their speeds do not decide. Either run ending first ends the hold."""
    def wait_for(path, process):
        deadline = time.monotonic() + RUN_LIMIT  # only ends a run gone wrong
        while not os.path.exists(path) and process.poll() is None and time.monotonic() < deadline:
            time.sleep(0.005)
    wait_for(held_at, held)
    if held.poll() is not None:
        return
    held.send_signal(signal.SIGSTOP)
    try:
        wait_for(captured, other)
    finally:
        held.send_signal(signal.SIGCONT)


def finish_player(process, log, what):
    try:
        status = process.wait(timeout=RUN_LIMIT * 2)
    except subprocess.TimeoutExpired:
        process.kill()
        raise Failure(f"{what} passed its time limit")
    finally:
        process.log_file.close()
    with open(log, errors="replace") as f:
        text = f.read()
    if status != 0:
        raise Failure(f"{what} ended with {status}:\n{text[-3000:]}")
    return text


def cued_match_scenario(scratch):
    """The two players' match (online_match.json) with its rounds started by the cue "round"
    rather than by the match server's own clock, as a scenario file in the scratch folder."""
    with open(os.path.join(loopback.SCENARIOS, "online_match.json"), encoding="utf-8") as f:
        cued = json.load(f)
    cued["match"]["rounds"] = "cued"
    cued["steps"].append({"on": {"cue": "round"}, "do": [{"all": True, "round": True}]})
    path = os.path.abspath(os.path.join(scratch, "online_match_cued.json"))
    with open(path, "w", encoding="utf-8") as f:
        json.dump(cued, f)
    return path


def online_pair_run(scratch, player, maker, data, sheet, frames, result_frame, capture_every, drop_frame=None):
    """Both players' runs at once against one web-API peer, one game server and one match server;
    the peers' logs and each player's capture folder and log."""
    match, game, web = whole_game_peers(scratch, "online_pair.json")
    try:
        path = loopback.urllib.parse.urlsplit(loopback.P.web["configuration_url"]).path
        app = login_data(scratch, maker, data, sheet, f"https://127.0.0.1:{web.port}{path}")
        profile = os.path.join(scratch, "profile.json")
        with open(profile, "w") as f:
            json.dump({"model": "iPhone8,1", "languages": ["en"], "trustedCertificates": "ca.pem"}, f)
        runs = {}
        for name in ("a", "b"):
            config, documents = pair_player(scratch, name)
            os.makedirs(config)
            lay_vendor_id(app, config, PAIR_DEVICES[name])
            script = os.path.join(scratch, f"road-{name}.txt")
            pair_script(script, 0, result_frame, PAIR_PAIRING_AWAIT if name == "a" else None,
                        PAIR_RESULTS_AWAIT if name == "b" and result_frame else None,
                        drop_frame + 1 if name == "a" and drop_frame else None)
            capture = os.path.join(scratch, name)
            runs[name] = (capture, config, documents, script, frames)

        def start(name):
            capture, config, documents, script, last = runs[name]
            return start_player(
                player, ["--frames", str(last), "--data", app, "--device-profile", profile, "--input", script,
                         "--capture", capture, "--capture-every", str(capture_every), "--frame-time", PAIR_FRAME_TIME,
                         "--random-seed", "7", "--battle-trace"],
                capture + ".log", dict(os.environ, XDG_DATA_HOME=documents, XDG_CONFIG_HOME=config))
        # The second player starts once the first has captured the frame before its wait for the
        # pairing; the match server starts its round, and later drops both players, once the first
        # has captured a frame well into the battle. (The runs' quiet connections need no heartbeat: their idle close counts
        # the engine's clock too, which the runs' frames keep well under its two minutes.)
        processes = {"a": start("a")}
        waiting = os.path.join(runs["a"][0], f"frame_{PAIR_PAIRING_AWAIT - 1:06d}.png")
        marker = drop_frame and os.path.join(runs["a"][0], f"frame_{drop_frame:06d}.png")
        round_marker = os.path.join(runs["a"][0], f"frame_{PAIR_ROUND_CUE_FRAME:06d}.png")
        deadline = time.monotonic() + 2 * RUN_LIMIT
        while any(process.poll() is None for process in processes.values()) and time.monotonic() < deadline:
            if "b" not in processes and os.path.exists(waiting):
                processes["b"] = start("b")
            if round_marker and os.path.exists(round_marker):
                match.cue("round")
                round_marker = None
            if marker and os.path.exists(marker):
                match.cue("drop")
                marker = None
            time.sleep(0.05)
        if "b" not in processes:
            raise Failure(f"the first player never captured frame {PAIR_PAIRING_AWAIT - 1}:\n"
                          f"{finish_player(processes['a'], runs['a'][0] + '.log', 'player a')[-3000:]}")
        if marker:
            raise Failure(f"the first player never captured frame {drop_frame}")
        logs = {name: finish_player(process, runs[name][0] + ".log", f"player {name}") for name, process in processes.items()}
        return {"game": game.lines(), "match": match.lines(), "logs": logs, "runs": runs}
    finally:
        web.stop()
        game.stop()
        match.stop()


def pair_expect(image, name, points):
    """Each (design x, design y, colour, what) of a 640 x 480 frame within 2 per channel."""
    px = image.load()
    for x, y, colour, what in points:
        point = design_point(image, x, y)
        if not all(abs(p - q) <= 2 for p, q in zip(px[point], colour)):
            raise Failure(f"{name}: {what} at {point} is {px[point]}, not {colour}")


def matchmaking_key_pixels(image, name):
    """The matchmaking screen of mode 1 over the main page: its background's panel fill away from
    its widgets, the Cancel button's fill beside its label, its two seats shown centred where the
    row of four lays its middle pair (Seat1's and Seat2's places) and nothing at the row's outer
    places (the panel shows at Seat0's and Seat3's centres)."""
    objects = prefab_objects("MatchmakingScreen")
    panel = svg_fill(objects["Background"]["fields"]["Tarq.UISprite"]["spriteName"])
    w, h = (objects["Background"]["fields"]["Tarq.UISprite"][k] for k in ("width", "height"))
    cx, cy = design_centre(objects, "Cancel")
    cw = objects["Cancel"]["fields"]["Tarq.UISprite"]["width"]
    points = [(-w / 2 + 40, -h / 2 + 40, panel, "the screen's panel"), (w / 2 - 40, h / 2 - 40, panel, "the screen's panel"),
              (cx - 0.42 * cw, cy, svg_fill("button"), "the Cancel button"), (cx + 0.42 * cw, cy, svg_fill("button"), "the Cancel button")]
    points += [(*design_centre(objects, f"Seat{i}"), panel, f"the row's outer place {i}") for i in (0, 3)]
    pair_expect(image, name, points)
    px = image.load()
    for seat, place in ((0, 1), (1, 2)):
        x, y = design_centre(objects, f"Seat{place}")
        if all(abs(p - q) <= 8 for p, q in zip(px[design_point(image, x, y)], panel)):
            raise Failure(f"{name}: seat {seat} at the row's middle place {place} shows the panel, not its seat")


def online_battle_key_pixels(image, name):
    """The online battle's first frames: the battle camera's background above the field, the
    frame fill of each of the player's six deck cards below its icon, at x = -37.5 x 5 + 75 i,
    each card's picture over the frame, and the chat button's label."""
    scene = loopback.P.sheet["scenes"]["scenes"][0]["objects"]
    background = tuple(round(c * 255) for c in next(o for o in scene if o["name"] == "Battle Camera")["camera"]["background"])
    screen = prefab_objects("BattleScreen")
    bar = screen["CardBar"]["position"][1]
    card = screen["Card0"]["fields"]["Tarq.UISprite"]
    with open(os.path.join(HERE, "..", "peers", "scenarios", "online_pair.json")) as f:
        count = len(json.load(f)["records"]["player_record"]["deck"])
    points = [(0, 130, background, "the battlefield's background")]
    points += [(-37.5 * (count - 1) + 75 * i, bar - card["height"] / 2 + 6, svg_fill(card["spriteName"]), f"card {i}'s frame")
               for i in range(count)]
    pair_expect(image, name, points)
    # Each card's picture covers the frame's fill at the body's waist ((16, 20) of the 32-pixel
    # body over the icon's height), white or grayed by the card's affordability.
    icon = screen["Card0Icon"]
    icon_height = icon["fields"]["Tarq.UISprite"]["height"]
    waist = bar + icon["position"][1] + icon_height / 2 - 20 / 32 * icon_height
    px = image.load()
    for i in range(count):
        point = design_point(image, -37.5 * (count - 1) + 75 * i, waist)
        if all(abs(p - q) <= 12 for p, q in zip(px[point], svg_fill(card["spriteName"]))):
            raise Failure(f"{name}: card {i} shows no picture at {point}: {px[point]}")
    chat_key_pixels(image, name)


def chat_key_pixels(image, name):
    """The chat button (shown in every online battle) carries its label, the sheet's localized
    chat title in the label's default white: inside the label's box, ink whose weakest channel is
    at least 64 above the button fill's weakest (the glyphs' thin strokes blend into the fill)."""
    screen = prefab_objects("BattleScreen")
    fill = svg_fill(screen["ChatButton"]["fields"]["Tarq.UISprite"]["spriteName"])
    label = screen["ChatLabel"]["fields"]["Tarq.UILabel"]
    if screen["ChatLabel"]["parent"] != "ChatButton" or label.get("color") or min(fill) > 160:
        raise Failure(f"{name}: the chat label's set-up is not the one this check reads: {screen['ChatLabel']}")
    cx, cy = design_centre(screen, "ChatLabel")
    px = image.load()
    ink = [design_point(image, cx + dx, cy + dy) for dx in range(-label["width"] // 2, label["width"] // 2)
           for dy in range(-label["height"] // 2, label["height"] // 2)
           if min(px[design_point(image, cx + dx, cy + dy)]) >= min(fill) + 64]
    if len(ink) < 20:
        raise Failure(f"{name}: the chat button at {design_point(image, cx, cy)} shows {len(ink)} pixels of label ink")
    # The label is centred on the button (pivot 4): the ink's left and right ends lie evenly about it.
    left, right = min(x for x, _ in ink), max(x for x, _ in ink)
    if abs((left + right) / 2 - design_point(image, cx, cy)[0]) > 3:
        raise Failure(f"{name}: the chat label's ink spans x {left} to {right}, not centred on {design_point(image, cx, cy)}")


def result_key_pixels(won, half_filled=True):
    """The result screen of a two-player match: the panel fill, the banner's win or lose fill and
    its word's white ink, rows 0 and 1 at y -20 with the action buttons only in the other player's row
    (the report one to press, with or without a match connection to take it: a press then says
    why it cannot go), and the experience bar filled to half (128 of level 16's 120 to 136) from
    its left end, or empty for a player without experience (0 of level 1)."""
    def check(image, name):
        objects = prefab_objects("BattleResultScreen")
        panel = svg_fill("panel")
        button = svg_fill("button")
        banner = objects["Banner"]["fields"]["Tarq.UISprite"]
        bx, by = design_centre(objects, "Banner")
        own, other = ("Row0", "Row1") if won else ("Row1", "Row0")
        ox, _ = design_centre(objects, other)
        # Beside the report button's label (0.42 of its width from its centre).
        edge = 0.42 * objects[f"{other}Report"]["fields"]["Tarq.UISprite"]["width"]
        rx = objects[f"{other}Report"]["position"][0] - edge
        sx = design_centre(objects, own)[0] + objects[f"{own}Report"]["position"][0] - edge
        fill = objects["XpFill"]["fields"]["Tarq.UISprite"]
        fx, fy = design_centre(objects, "XpFill")
        pair_expect(image, name, [
            (-270, -170, panel, "the screen's panel"), (270, 180, panel, "the screen's panel"),
            (bx - 0.4 * banner["width"], by, svg_fill("banner_win" if won else "banner_lose"), "the banner"),
            (bx + 0.4 * banner["width"], by, svg_fill("banner_win" if won else "banner_lose"), "the banner"),
            (ox + rx, -20, button, "the other player's report"),
            (sx, -20, panel, "no action in the own row"),
            (fx - 0.4 * fill["width"], fy, svg_fill("button") if half_filled else panel, "the experience bar's fill"),
            (fx + 0.4 * fill["width"], fy, panel, "the experience bar past its half")])
        # The banner's word: white ink inside its label's box at the banner's centre, which no
        # banner fill reaches.
        word = objects["BannerLabel"]["fields"]["Tarq.UILabel"]
        px = image.load()
        ink = sum(min(px[design_point(image, bx + dx, by + dy)]) > 200
                  for dx in range(-word["width"] // 2, word["width"] // 2) for dy in range(-word["height"] // 2, word["height"] // 2))
        if ink < 40:
            raise Failure(f"{name}: the banner shows no word ({ink} white pixels)")
    return check


def pair_golden(frame, name, key_pixels, skip=None):
    """The golden's key pixels, then the frame's, then the exact lock."""
    key_pixels(Image.open(frame).convert("RGB"), name)
    matches_golden(frame, name, key_pixels, skip)


def hud_boxes(names):
    """The battle screen's widgets by name as (left, top, right, bottom) pixel boxes at 640 x 480,
    two pixels wider on each side."""
    screen = prefab_objects("BattleScreen")
    boxes = []
    for name in names:
        x, y = design_centre(screen, name)
        widget = next(v for k, v in screen[name]["fields"].items() if k in ("Tarq.UILabel", "Tarq.UISprite"))
        boxes.append((320 + x - widget["width"] / 2 - 2, 240 - y - widget["height"] / 2 - 2,
                      320 + x + widget["width"] / 2 + 2, 240 - y + widget["height"] / 2 + 2))
    return boxes


def battlefield_in_motion():
    """The pixels of a live battle frame that the network's timing moves: the minimap's box and
    the band of the field where the units walk (design y 130 to -60), at 640 x 480. The battle
    starts once the second player's search reaches the server, a few frames apart from run to
    run, so there the units stand a little further on or back. The battle clock and its bar show
    the match server's clock, whose rounds run on the server's own time; the rest of the HUD
    around them is locked."""
    screen = prefab_objects("BattleScreen")
    mx, my = design_centre(screen, "Minimap")
    mw, mh = (screen["Minimap"]["fields"]["Tarq.UITexture"][k] for k in ("width", "height"))
    left, top, right, bottom = 320 + mx - mw / 2, 240 - my - mh / 2, 320 + mx + mw / 2, 240 - my + mh / 2
    clock = hud_boxes(("Clock", "ClockFill"))

    def skip(x, y):
        return (240 - 130 <= y <= 240 + 60 or (left <= x <= right and top <= y <= bottom) or
                any(l <= x <= r and t <= y <= b for l, t, r, b in clock))
    return skip


def online_pair(scratch, player, maker, data, sheet):
    """Two headless players at once, each with its own preference folder and input script: both
    sign in as guests, go from home through the mode menu to matchmaking, are paired and play
    the one battle to its end (the first player's three units beat the second's main unit); both
    show the result screen, the winner's and the loser's, agree on the winner, and print their
    battle hashes. The first player's matchmaking, battle and result frames match their goldens."""
    got = online_pair_run(scratch, player, maker, data, sheet, PAIR_RESULT_FRAME, PAIR_RESULT_TAP, PAIR_CAPTURE_EVERY)
    a, b = got["runs"]["a"][0], got["runs"]["b"][0]
    for name, log in got["logs"].items():
        if "No screen to" in log:
            raise Failure(f"player {name}: a screen of the road has no prefab:\n{log[-3000:]}")
        if len([line for line in log.splitlines() if line.startswith("battle-hash ")]) != 1:
            raise Failure(f"player {name} printed no single battle hash:\n{log[-3000:]}")
    searches = [line["got"]["data"] for line in got["game"] if line.get("got", {}).get("type") == 120]
    if searches != [1, 1]:
        raise Failure(f"the game server got the searches {searches}, not mode 1 from both")
    if not any(line.get("down") == ["B2"] for line in got["match"]):
        raise Failure(f"the match server never saw the second player's main unit fall: {got['match'][-5:]}")
    reports = [line["got"]["data"] for line in got["match"] if line.get("got", {}).get("type") == 601]
    if not all(isinstance(v, list) for d in reports for k, v in d.items() if k in ("hp", "units")):
        raise Failure(f"a report went out as no list: {reports[:3]}")
    pair_agreement(got["logs"])
    pair_golden(os.path.join(a, f"frame_{PAIR_MATCHMAKING_FRAME:06d}.png"), f"online_matchmaking_frame_{PAIR_MATCHMAKING_FRAME:06d}",
                matchmaking_key_pixels)
    pair_golden(os.path.join(a, f"frame_{PAIR_BATTLE_FRAME:06d}.png"), f"online_battle_frame_{PAIR_BATTLE_FRAME:06d}",
                online_battle_key_pixels, battlefield_in_motion())
    pair_golden(os.path.join(a, f"frame_{PAIR_RESULT_FRAME:06d}.png"), f"online_result_frame_{PAIR_RESULT_FRAME:06d}",
                result_key_pixels(True))
    # Agreement: the loser's device shows the same winner, from its side.
    result_key_pixels(False)(Image.open(os.path.join(b, f"frame_{PAIR_RESULT_FRAME:06d}.png")).convert("RGB"),
                             "the second player's result screen")


def pair_agreement(logs):
    """Both players' battle traces: each ends with the same units standing (serial:type), and each
    recorded the match states it received with their battle frames (the first before the battle,
    the units of the first record among them)."""
    standing = {}
    for name, log in logs.items():
        lines = log.splitlines()
        units = [line for line in lines if line.startswith("battle-units ")]
        if len(units) != 1:
            raise Failure(f"player {name} printed {len(units)} unit sets:\n{log[-3000:]}")
        standing[name] = units[0]
        states = [line.split(" ", 2) for line in lines if line.startswith("match-state ")]
        if len(states) < 2 or states[0][1] != "-1" or any(not s[1].lstrip("-").isdigit() for s in states):
            raise Failure(f"player {name} recorded the match states {[s[:2] for s in states[:5]]}")
        frames = [int(s[1]) for s in states if int(s[1]) >= 0]  # -1: outside the battle
        if not frames or frames != sorted(frames) or max(frames) <= 0:
            raise Failure(f"player {name}'s match states arrived at the battle frames {frames[:20]}")
        first = json.loads(states[0][2])
        if loopback.P.records["match"]["units"] not in first:
            raise Failure(f"player {name}'s first match state holds no units: {states[0][2][:200]}")
        # The battle clock comes with every later record of the units, and the match's first round
        # (the clock at 30.99 alone) once the start countdown is over: the battle lasts longer.
        keys = loopback.P.records["match"]
        later = [json.loads(s[2]) for s in states[1:]]
        if any(keys["units"] in r and keys["clock"] not in r for r in later):
            raise Failure(f"player {name} received a later record without the battle clock: "
                          f"{next(r for r in later if keys['units'] in r and keys['clock'] not in r)}")
        if {keys["clock"]: loopback.ROUND} not in later:
            raise Failure(f"player {name} received no round of the match clock: {[s[:2] for s in states[:8]]}")
    if standing["a"] != standing["b"]:
        raise Failure(f"the players end with different units standing: {standing}")


def online_drop(scratch, player, maker, data, sheet):
    """The same road, and mid-battle the match server drops both players and refuses their
    reconnects: the battle ends, the screens close and the menus (the home page) come back while
    the game-server connection holds; the preferences (the guest's device account) stay."""
    got = online_pair_run(scratch, player, maker, data, sheet, PAIR_DROP_FRAMES, None, PAIR_CAPTURE_EVERY, PAIR_DROP_FRAME)
    a, config = got["runs"]["a"][0], got["runs"]["a"][1]
    if not any(line.get("fault") == "drop" for line in got["match"]):
        raise Failure("the match server never dropped the players")
    # The first player's frames waited for the drop from the frame after its cue, so the menus
    # come back in the same frames however late the drop lands.
    if "no answer arrived" in got["logs"]["a"]:
        raise Failure(f"the first player's wait for the drop was never answered:\n{got['logs']['a'][-3000:]}")
    if not any(line.get("refused") for line in got["match"]):
        raise Failure(f"no reconnect reached the refusing match server: {got['match'][-5:]}")
    if any(line.get("got", {}).get("type") == 706 for line in got["match"]) or any("down" in line for line in got["match"]):
        raise Failure("the dropped battle was decided")
    # The game-server connection holds (the home page needs it; without it the login page comes):
    # one connection a player, closed only as the runs end.
    opened = [line for line in got["game"] if "open" in line]
    if len(opened) != 2:
        raise Failure(f"the game server saw {len(opened)} connections: {opened}")
    home = prefab_objects("HomePage")
    frame = os.path.join(a, f"frame_{PAIR_DROP_FRAMES:06d}.png")
    bx, by = design_centre(home, "Battle")
    bw = home["Battle"]["fields"]["Tarq.UISprite"]["width"]
    # The connection-lost box stands over the home page's middle (its own panel above every
    # screen's); the Battle button's outer end shows beside it.
    pair_expect(Image.open(frame).convert("RGB"), "the first player after the drop",
                [(-280, -130, svg_fill("panel"), "the home page's panel"), (bx + 0.4 * bw, by, svg_fill("button"), "the Battle button")])
    message_box_key_pixels(Image.open(frame).convert("RGB"), "the connection-lost box after the drop")
    # The preference store after the run: the guest's device account and the player's name.
    stores = [os.path.join(root, "preferences") for root, _, files in os.walk(config) if "preferences" in files]
    if len(stores) != 1:
        raise Failure(f"the first player's preference stores are {stores}")
    with open(stores[0], errors="replace") as f:
        entries = {tuple(line.rstrip("\n").split("\t")[1:3]) for line in f if line.count("\t") >= 2}
    for entry in (("devid", PAIR_DEVICES["a"]), ("name", "Ann")):
        if entry not in entries:
            raise Failure(f"the preferences after the drop lack {entry}: {sorted(entries)[:8]}")



# --- hostile servers: floods of pushes, messages and units, tables the game cannot read -----------

# The flood runs' roads: through Guest to home, the Battle button and the mode menu's first mode,
# on 1/60 s frames that await the answers. Their frames wait (an input "await") for the ready
# message (its player "Ann") before the Battle button, whatever the floods before it, then for what
# the server's flood ends with: the search's pairs (their room "R2"), or the record that decides the
# match (its authority "B2").
FLOODS_READY_AWAIT, FLOODS_PAIRS_AWAIT, FLOODS_DECIDED_AWAIT, FLOODS_FRAMES = 600, 770, 900, 1000
# A run whose hostile server sent some 2,000 floods logs a few dozen entries of its own; before the
# floods were bounded it logged one for every flooded message (100,000 and more).
FLOODS_ENTRY_LIMIT = 200


def flood_run(scratch, player, app, profile, name, await_line, environment):
    """One player's road against the flooding peers; its log."""
    script = os.path.join(scratch, f"road-{name}.txt")
    pair_script(script, 0, None)
    with open(script) as f:
        lines = f.read().splitlines()
    lines += [f'{FLOODS_READY_AWAIT} await "Ann"', await_line]
    with open(script, "w") as f:
        f.write("".join(line + "\n" for line in sorted(lines, key=lambda line: int(line.split(" ", 1)[0]))))
    log = os.path.join(scratch, f"{name}.log")
    run_player(player, ["--frames", str(FLOODS_FRAMES), "--data", app, "--device-profile", profile, "--input", script,
                        "--frame-time", PAIR_FRAME_TIME, "--random-seed", "7", "--battle-trace"], log, environment)
    with open(log, errors="replace") as f:
        return f.read()


def expect_counts(log, what, counts):
    """Each text of `counts` is in the run's log that many times."""
    for text, count in counts.items():
        if log.count(text) != count:
            raise Failure(f"{what}: {log.count(text)} times {text!r}, not {count}:\n{log[-3000:]}")


def practice_to_kept_hash(scratch, player, app, profile, environment, after):
    """A practice battle over the run's data folder and preference store, on the null device: it
    prints the kept battle hash, and no exception escapes."""
    script = os.path.join(scratch, "practice.txt")
    practice_script(script)
    practice_log = os.path.join(scratch, "practice.log")
    run_player(player, ["--frames", str(PRACTICE_FRAMES), "--data", app, "--device-profile", profile, "--input", script,
                        "--frame-time", "0.1", "--random-seed", "7", "--battle-trace", "-null-gfx-device"],
               practice_log, environment)
    with open(practice_log, errors="replace") as f:
        text = f.read()
    with open(os.path.join(HERE, "practice_battle_hash.txt")) as f:
        kept = f.read().strip()
    lines = [line for line in text.splitlines() if line.startswith("battle-hash ")]
    if lines != [kept] or "Unhandled Exception" in text:
        raise Failure(f"the practice battle after {after} printed {lines}, not {kept!r}:\n{text[-3000:]}")


def floods(scratch, player, maker, data, sheet):
    """Two players' roads against hostile servers, counting what each flood leaves: log lines,
    match connections, units.

    First (scenario game_floods.json): before its ready message the game server pushes 1,000 match
    pairs (346) for an address where nothing listens, its data-table record holds a unit table
    with cells its reader refuses ("NaN", a 20-digit number) and a tuning table with "inf"; 1,000
    status messages carrying the player record (its coins changed by the first), a record
    of 60,000 unknown table names, one of 1,000 and 100,002 malformed messages follow; the search is
    answered by 500 more pairs. The records sound the changed coins once: no sound is refused a
    channel. No pair is taken before the search and one after it, the tables are refused and
    the shipped ones stay in the preference store, and each flood costs a line or two; a second
    start over the same store plays a practice battle to the kept hash.
    Second (game_pair_flood.json, match_floods.json): the search is answered by 301 pairs for the
    live match server, which sees one connection; in the battle it sends 2,000 chat lines (704),
    2,001 malformed messages and a snapshot of 180,000 units, then the record that decides the
    match: the units standing at its end are no more than a battle holds, the chat's surplus is
    dropped with one line and no sound is refused a channel."""
    loopback.CERTS[scratch] = loopback.make_certificates(scratch)
    limit = str(PEER_LIMIT)
    match = loopback.PeerProcess(scratch, "ws_peer.py", "match", "match_floods.json", ["--role", "match", "--limit", limit])
    hostile = loopback.PeerProcess(scratch, "ws_peer.py", "game", "game_floods.json", ["--role", "game", "--limit", limit])
    pairing = loopback.PeerProcess(scratch, "ws_peer.py", "game-pair", "game_pair_flood.json",
                                   ["--role", "game", "--limit", limit, "--match-url", f"wss://127.0.0.1:{match.port}/match"])
    webs = {name: loopback.PeerProcess(scratch, "web_api_peer.py", f"web-{name}", "web_api.json",
                                       ["--game-url", f"wss://127.0.0.1:{game.port}/game", "--limit", limit])
            for name, game in (("hostile", hostile), ("pairing", pairing))}
    try:
        path = loopback.urllib.parse.urlsplit(loopback.P.web["configuration_url"]).path
        profile = english_profile(scratch)
        apps = {}
        for name, web in webs.items():
            os.makedirs(os.path.join(scratch, name))
            apps[name] = login_data(os.path.join(scratch, name), maker, data, sheet, f"https://127.0.0.1:{web.port}{path}")

        # The hostile game server.
        config, documents = pair_player(scratch, "hostile")
        os.makedirs(config)
        environment = dict(os.environ, XDG_DATA_HOME=documents, XDG_CONFIG_HOME=config)
        log = flood_run(scratch, player, apps["hostile"], profile, "hostile", f'{FLOODS_PAIRS_AWAIT} await "R2"', environment)
        entries = game_log_entries(log)
        if len(entries) > FLOODS_ENTRY_LIMIT:
            raise Failure(f"the hostile game server's floods left {len(entries)} log entries:\n{log[-3000:]}")
        # The search's pairs are ignored while its connection opens and tries again, and after it
        # (then no match is sought): one line each, as many runs as the pairs straddle.
        if not 1 <= log.count("GameRoot: a match pair is ignored") <= 3:
            raise Failure(f"the pairs were ignored in {log.count('GameRoot: a match pair is ignored')} lines:\n{log[-3000:]}")
        expect_counts(log, "the hostile game server", {
            "GameRoot: 1000 match pairs were ignored": 1,
            "GameRoot: a match pair is ignored: a match connection is open or opening": 1,
            "connect is refused": 0,
            "dropped a malformed message (an object of the message has more than 1024 members)": 1,
            "dropped a malformed message": 1,
            "GameServerClient dropped 100003 malformed messages on one connection": 1,
            "DataTableCache: the server's table Units cannot be used (System.FormatException": 1,
            "DataTableCache: the server's table Tuning cannot be used (System.FormatException": 1,
            "DataTableCache: unknown table ": 1,
            "DataTableCache: 1000 unknown tables in one update": 1,
            "Ran out of virtual channels": 0,
            "Unhandled Exception": 0,
        })
        stores = [os.path.join(root, "preferences") for root, _, files in os.walk(config) if "preferences" in files]
        with open(stores[0], errors="replace") as f:
            stored = f.read()
        if "NaN" in stored or "inf" in stored.replace("info", ""):
            raise Failure(f"the preference store keeps a refused table:\n{stored[:3000]}")
        # The same store starts a practice battle, which plays to the kept hash.
        practice_to_kept_hash(scratch, player, apps["hostile"], profile, environment, "the hostile tables")

        # The pairs' flood for a live match server, and the match's floods.
        config, documents = pair_player(scratch, "pairing")
        os.makedirs(config)
        environment = dict(os.environ, XDG_DATA_HOME=documents, XDG_CONFIG_HOME=config)
        log = flood_run(scratch, player, apps["pairing"], profile, "pairing", f'{FLOODS_DECIDED_AWAIT} await "auth": "B2"',
                        environment)
        entries = game_log_entries(log)
        if len(entries) > FLOODS_ENTRY_LIMIT:
            raise Failure(f"the match's floods left {len(entries)} log entries:\n{log[-3000:]}")
        opened = [line for line in match.lines() if "open" in line]
        if len(opened) != 1:
            raise Failure(f"301 pairs opened {len(opened)} match connections: {opened[:5]}")
        expect_counts(log, "the match's floods", {
            "GameRoot: a match pair is ignored: a match connection is open or opening": 1,
            "connect is refused": 0,
            "MatchServerClient dropped a malformed message": 1,
            "BattleScreen: a chat line is dropped": 1,
            "Ran out of virtual channels": 0,
            "BattleSync: a match state names more units than a battle holds (500)": 1,
            "Unhandled Exception": 0,
        })
        standing = [line for line in log.splitlines() if line.startswith("battle-units ")]
        if len(standing) != 1:
            raise Failure(f"the decided match printed {len(standing)} battle-units lines:\n{log[-3000:]}")
        units = standing[0].split(" ", 1)[1].split(",") if " " in standing[0] else []
        if not 2 < len(units) <= 500:
            raise Failure(f"{len(units)} units stood at the match's end, not the snapshot's up to 500")
    finally:
        for peer in (*webs.values(), hostile, pairing, match):
            peer.stop()


# --- hostile servers against the client: error answers, lobby lines, search starts, a death -------

# The client floods' road on 1/60 s frames that await the answers: through Guest to home, whose
# chat drawer is opened (its lobby panel starts taking lines) and closed again, the Battle button
# and the mode menu's first mode, whose search the server answers with its floods; the frames
# wait (an input "await") for the status that ends them, so the floods are taken in one frame.
# The error answers' box is clicked away, Escape cancels the search, which the server answers
# with its death, and the lost connection's box is clicked away in turn; the box's Confirm is at
# design (-110, -90), window (210, 330).
CLIENT_FLOODS_CHAT_TAP, CLIENT_FLOODS_CHAT_CLOSE = 640, 680
CLIENT_FLOODS_END_AWAIT = 763
CLIENT_FLOODS_BOX_FRAME, CLIENT_FLOODS_ERROR_CLICK, CLIENT_FLOODS_SEARCH_FRAME = 800, 810, 850
CLIENT_FLOODS_CANCEL = 860
CLIENT_FLOODS_LOST_FRAME, CLIENT_FLOODS_LOST_CLICK, CLIENT_FLOODS_FRAMES = 1000, 1010, 1050
CLIENT_FLOODS_CAPTURES = (CLIENT_FLOODS_BOX_FRAME, CLIENT_FLOODS_SEARCH_FRAME, CLIENT_FLOODS_LOST_FRAME,
                          CLIENT_FLOODS_FRAMES)
# What the floods may add to the quiet run's peak resident size: their parsing adds some 10 MiB
# (some 45 under the address sanitizer, its quarantine small); a box, a screen's reopening or a
# chat line kept for each flooded message added 1 GiB and more.
CLIENT_FLOODS_GROWTH_KIB = 128 * 1024


def client_floods_script(path):
    home, menu = prefab_objects("HomePage"), prefab_objects("MatchModeMenu")
    confirm = box_button()
    click = f"window click {320 + confirm[0]:g} {240 - confirm[1]:g}"
    text = (TITLE_TAP + tap(LOGIN_GUEST_FRAME, -180, design_centre(prefab_objects("LoginChooserScreen"), "Guest")[1])
            + f'{FLOODS_READY_AWAIT} await "Ann"\n' + tap(CLIENT_FLOODS_CHAT_TAP, *design_centre(home, "Menu"))
            + f"{CLIENT_FLOODS_CHAT_CLOSE} window key escape\n"
            + tap(PAIR_BATTLE_TAP, *design_centre(home, "Battle")) + tap(PAIR_MODE_TAP, *design_centre(menu, "Mode1"))
            + f'{CLIENT_FLOODS_END_AWAIT} await "data": 7\n{CLIENT_FLOODS_ERROR_CLICK} {click}\n'
            + f"{CLIENT_FLOODS_CANCEL} window key escape\n{CLIENT_FLOODS_CANCEL + 1} await closed 1006\n"
            + f"{CLIENT_FLOODS_LOST_CLICK} {click}\n")
    with open(path, "w") as f:
        f.write("".join(line + "\n" for line in sorted(text.splitlines(), key=lambda line: int(line.split(" ", 1)[0]))))


# A game server that dies while the search waits (scenario game_death.json), at 1/60 s frames that
# await the answers: Guest, home once the ready message (its player "Ann") is in, the Battle button
# and the mode menu's first mode, whose search's arrival kills the server; the frames wait for the
# drop (its close, 1006), the refused reconnects end the connection, the connection-lost box shows
# over the title and its Confirm is clicked.
DEATH_READY_AWAIT, DEATH_CLOSE_AWAIT, DEATH_BOX_FRAME, DEATH_CONFIRM, DEATH_FRAMES = 600, 770, 860, 870, 930


def server_death_script(language):
    home, menu = prefab_objects("HomePage"), prefab_objects("MatchModeMenu")
    guest = chooser_places(language == "zh-Hans")["Guest"]
    return (TITLE_TAP + tap(LOGIN_GUEST_FRAME, *guest) + f'{DEATH_READY_AWAIT} await "Ann"\n'
            + tap(PAIR_BATTLE_TAP, *design_centre(home, "Battle")) + tap(PAIR_MODE_TAP, *design_centre(menu, "Mode1"))
            + f"{DEATH_CLOSE_AWAIT} await closed 1006\n"
            + window_click(DEATH_CONFIRM, box_button()))


def server_death(scratch, player, maker, data, sheet):
    """The game server dies while the player's search waits for its answer (scenario
    game_death.json), in English and in Chinese: once the reconnects are refused the title is
    back under the connection-lost box (the frame differs from the bare title only inside the
    box), with no wait left under it: the box's Confirm gives the title of the start (its golden)
    but for the signed-in player's name in its label, not the waiting indicator over it until the
    search's time-out."""
    box = prefab_objects("MessageBox")
    bw, bh = box["Background"]["fields"]["Tarq.UISprite"]["width"], box["Background"]["fields"]["Tarq.UISprite"]["height"]
    name = title_layout()[3]["PlayerName"]
    name_box = {"the player's name": (*name["centre"], *name["size"])}
    for language in ("en", "zh-Hans"):
        folder = os.path.join(scratch, language)
        os.makedirs(folder)
        game, web, configuration_url = game_and_web_peers(folder, "game_death.json")
        try:
            app = login_data(folder, maker, data, sheet, configuration_url)
            profile = language_profile(folder, language)
            script, capture = os.path.join(folder, "road.txt"), os.path.join(folder, "frames")
            with open(script, "w") as f:
                f.write(server_death_script(language))
            config, documents = os.path.join(folder, "config"), os.path.join(folder, "documents")
            os.makedirs(config)
            os.makedirs(documents)
            run_player(player, ["--frames", str(DEATH_FRAMES), "--data", app, "--device-profile", profile, "--input", script,
                                "--capture", capture, "--capture-every", "10", "--frame-time", PAIR_FRAME_TIME],
                       capture + ".log", dict(os.environ, XDG_DATA_HOME=documents, XDG_CONFIG_HOME=config))
            with open(capture + ".log", errors="replace") as f:
                log = f.read()
            searches = [line for line in game.lines() if line.get("got", {}).get(loopback.P.envelope["type"]) == 120]
            if len(searches) != 1 or not any(line.get("refused") for line in game.lines()):
                raise Failure(f"{language}: the search did not end in the server's death: {game.lines()[-6:]}\n{log[-3000:]}")
        finally:
            web.stop()
            game.stop()
        boxed, bare = (os.path.join(capture, f"frame_{n:06d}.png") for n in (DEATH_BOX_FRAME, DEATH_FRAMES))
        message_box_key_pixels(Image.open(boxed).convert("RGB"), f"{language}: the connection-lost box over the title")
        start = os.path.join(HERE, "golden", f"title_frame_000060_{language}.png")
        title_key_pixels(Image.open(start).convert("RGB"), f"title_frame_000060_{language} (golden)")
        differ_only_in_boxes(start, bare, name_box, list(name_box))
        differ_only_in_boxes(boxed, bare, {"the box": (0, 0, bw, bh)}, ["the box"])


def quiet_scenario(scratch, name):
    """The scenario with every flood sent once, as a scenario file in the scratch folder."""
    with open(os.path.join(loopback.SCENARIOS, name)) as f:
        scenario = json.load(f)
    for step in scenario["steps"]:
        for action in step["do"]:
            action.pop("repeat", None)
    path = os.path.join(scratch, "quiet-" + name)
    with open(path, "w") as f:
        json.dump(scenario, f)
    return path


def small_quarantine(environment):
    """The environment with a small quarantine of freed memory for an address-sanitizer build (an
    option the others ignore): its peak resident size then counts what the game holds, not the
    sanitizer's hold on all the game freed (256 MiB of it by default, which a flood's parsing fills)."""
    options = [o for o in environment.get("ASAN_OPTIONS", "").split(":") if o]
    return dict(environment, ASAN_OPTIONS=":".join([*options, "quarantine_size_mb=16"]))


def client_floods(scratch, player, maker, data, sheet):
    """One player's road against a game server that floods it (scenario game_client_floods.json)
    and the same road against the same server sending each flood once. Its ready message's table
    record holds the unit table with its header's "name" damaged: refused with one line, and a
    second start over the same store plays a practice battle to the kept hash. The search is
    answered by 5,000 error answers of one key (one box shows their text, and one click on its
    Confirm takes it away), 5,000 lines said outside any room (the home page's lobby keeps eight,
    the rest are dropped with one line) and 5,000 search starts (the matchmaking screen opens
    once); its cancel by the server's death: the lost connection shows its one box, which one
    click takes away. The flooded run's frames equal the quiet run's, and its peak resident size
    is within 128 MiB of it."""
    loopback.CERTS[scratch] = loopback.make_certificates(scratch)
    limit = str(PEER_LIMIT)
    games = {"flooded": loopback.PeerProcess(scratch, "ws_peer.py", "game", "game_client_floods.json",
                                             ["--role", "game", "--limit", limit]),
             "quiet": loopback.PeerProcess(scratch, "ws_peer.py", "game-quiet",
                                           quiet_scenario(scratch, "game_client_floods.json"),
                                           ["--role", "game", "--limit", limit])}
    webs = {name: loopback.PeerProcess(scratch, "web_api_peer.py", f"web-{name}", "web_api.json",
                                       ["--game-url", f"wss://127.0.0.1:{game.port}/game", "--limit", limit])
            for name, game in games.items()}
    try:
        path = loopback.urllib.parse.urlsplit(loopback.P.web["configuration_url"]).path
        profile = english_profile(scratch)
        script = os.path.join(scratch, "road.txt")
        client_floods_script(script)
        peaks, logs, configs = {}, {}, {}
        for name, web in webs.items():
            os.makedirs(os.path.join(scratch, name))
            app = login_data(os.path.join(scratch, name), maker, data, sheet, f"https://127.0.0.1:{web.port}{path}")
            config, documents = pair_player(scratch, name)
            os.makedirs(config)
            configs[name] = (app, small_quarantine(dict(os.environ, XDG_DATA_HOME=documents, XDG_CONFIG_HOME=config)))
            log = os.path.join(scratch, f"{name}.log")
            peaks[name] = peak_resident_run(
                player, ["--frames", str(CLIENT_FLOODS_FRAMES), "--data", app, "--device-profile", profile, "--input",
                         script, "--frame-time", PAIR_FRAME_TIME, "--capture", os.path.join(scratch, f"{name}-frames"),
                         "--capture-every", "50"], log, configs[name][1])
            with open(log, errors="replace") as f:
                logs[name] = f.read()
        log = logs["flooded"]
        expect_counts(log, "the flooding game server", {
            "DataTableCache: the server's table Units cannot be used (no column name); the stored one is kept": 1,
            "ChatPanel: a chat line is dropped: 8 wait to be shown": 1,
            "MessageBox: a message is dropped": 0,
            "no answer arrived": 0,
            "Unhandled Exception": 0,
        })
        if len(game_log_entries(log)) > FLOODS_ENTRY_LIMIT:
            raise Failure(f"the client floods left {len(game_log_entries(log))} log entries:\n{log[-3000:]}")
        if not any(line.get("refused") for line in games["flooded"].lines()):
            raise Failure(f"the search's cancel did not end in the server's death: {games['flooded'].lines()[-5:]}")
        if peaks["flooded"] - peaks["quiet"] > CLIENT_FLOODS_GROWTH_KIB:
            raise Failure(f"the flooded run peaked at {peaks['flooded']} KiB, the quiet one at {peaks['quiet']} KiB")
        frames = {name: os.path.join(scratch, f"{name}-frames") for name in games}
        for frame in CLIENT_FLOODS_CAPTURES:
            png = f"frame_{frame:06d}.png"
            with Image.open(os.path.join(frames["flooded"], png)) as got, \
                    Image.open(os.path.join(frames["quiet"], png)) as want:
                frames_within_one(got.convert("RGBA"), want.convert("RGBA"), f"the flooded run's frame {frame}")
        # The boxes stand where they should, and one click takes each away.
        for frame, boxed in ((CLIENT_FLOODS_BOX_FRAME, True), (CLIENT_FLOODS_SEARCH_FRAME, False),
                             (CLIENT_FLOODS_LOST_FRAME, True), (CLIENT_FLOODS_FRAMES, False)):
            with Image.open(os.path.join(frames["flooded"], f"frame_{frame:06d}.png")) as image:
                try:
                    message_box_key_pixels(image.convert("RGB"), f"frame {frame}")
                    shown = True
                except Failure:
                    shown = False
            if shown != boxed:
                raise Failure(f"frame {frame} {'shows no' if boxed else 'still shows a'} message box")
        # The stored tables were never the damaged one: a practice battle plays to the kept hash.
        app, environment = configs["flooded"]
        practice_to_kept_hash(scratch, player, app, profile, environment, "the damaged header")
    finally:
        for peer in (*webs.values(), *games.values()):
            peer.stop()


# --- the custom room: two players, its chat and its battle ----------------------------------------

# The custom room road of two players (640 x 480, 1/60 s frames): the second player (Ben) goes
# first through Guest, home, the Battle button and the mode menu's custom room and takes side B;
# once the game server has seated him, the first player (Ann, the room's host) starts on the same
# road, takes side B (seat 3), changes to side A (seat 0, Ben moving up to seat 1), chats and taps
# Start: both count down and the host's phase 3 pairs both into the room's match.
ROOM_BATTLE_TAP, ROOM_MENU_TAP = 700, 760
ROOM_SIDE_B_TAP, ROOM_SIDE_A_TAP = 850, 900
ROOM_CHAT_TAP, ROOM_SEND_TAP = 950, 980
ROOM_CHAT_TEXT = "hello"
ROOM_START_TAP = 1040
ROOM_COUNT_FRAME = 1200  # the count's lines 4, 3 and 2 stand (one second apart from frame 1043)
ROOM_BATTLE_FRAME = 1500  # the battle's first frames (phase 3 at frame 1283, then the match)
# The two players keep step by what each run has seen, not by the wall clock. Each step of the
# host's that the room's answer must have reached holds its frames (an input "await" for a text of
# that answer) from the frame after its tap: its seat, its move to side A, its chat line's echo,
# the start's phase 1, and the pairing that its count's phase 3 brings, from the frame after it.
ROOM_PAIRING_AWAIT = 1284
# The second player's frames wait once it is seated for the start's phase 1, so it counts down
# beside the host, then, its count over, for the pairing.
ROOM_SECOND_START_AWAIT, ROOM_SECOND_PAIRING_AWAIT = 900, 1150
# The second player's last frames wait in its battle for the game server's status, sent once the
# host's run is over, so it plays on as long as the host does; its one capture is its last frame.
ROOM_SECOND_END_AWAIT, ROOM_SECOND_FRAMES = 1490, 1500


def sheet_text(part, role):
    """A text of the sheet's part by its role (a sprite name, a pattern)."""
    for entries in loopback.P.sheet[part].values():
        if isinstance(entries, list):
            for entry in entries:
                if isinstance(entry, dict) and entry.get("role") == role and "text" in entry:
                    return entry["text"]
    raise Failure(f"the sheet's {part} has no text {role}")


def room_texts():
    """Texts of the game server's answers that the room's players await, as the peer writes its
    messages (the serializer's own spacing): the first room record (the host seated), the room
    with the host in seat 0, the start's phase 1, the pairing, and the status of its heartbeat."""
    m, room = loopback.P.message, loopback.P.records["room"]
    member = loopback.P.records["room_member"]["member_id"]
    with open(os.path.join(loopback.SCENARIOS, "custom_room.json"), encoding="utf-8") as f:
        beat = next(a["heartbeat"] for step in json.load(f)["steps"] if step["on"].get("cue") == "heartbeat" for a in step["do"])
    return {"seated": json.dumps(room["members"]) + ": [", "side_a": json.dumps({room["members"]: [{member: "A1"}]})[1:-3],
            "start": json.dumps({room["phase"]: 1})[1:-1], "paired": json.dumps(m["pair_record"]) + ": {",
            "status": json.dumps({m["type"]: loopback.P.type_of("status"), m["data"]: beat})}


def room_script(path, host):
    chooser, home = prefab_objects("LoginChooserScreen"), prefab_objects("HomePage")
    menu, room = prefab_objects("MatchModeMenu"), prefab_objects("CustomRoomScreen")
    texts = room_texts()
    road = TITLE_TAP + tap(LOGIN_GUEST_FRAME, -180, design_centre(chooser, "Guest")[1])
    road += tap(ROOM_BATTLE_TAP, *design_centre(home, "Battle")) + tap(ROOM_MENU_TAP, *design_centre(menu, "Room"))
    road += tap(ROOM_SIDE_B_TAP, *design_centre(room, "SideB"))
    if host:
        road += f"{ROOM_SIDE_B_TAP + 3} await {texts['seated']}\n"
        road += tap(ROOM_SIDE_A_TAP, *design_centre(room, "SideA")) + f"{ROOM_SIDE_A_TAP + 3} await {texts['side_a']}\n"
        road += tap(ROOM_CHAT_TAP, *design_centre(room, "ChatInput"))
        road += f"{ROOM_CHAT_TAP + 5} text {ROOM_CHAT_TEXT}\n"
        road += tap(ROOM_SEND_TAP, *design_centre(room, "ChatSend")) + f"{ROOM_SEND_TAP + 3} await {ROOM_CHAT_TEXT}\n"
        road += tap(ROOM_START_TAP, *design_centre(room, "Start")) + f"{ROOM_START_TAP + 3} await {texts['start']}\n"
        road += f"{ROOM_PAIRING_AWAIT} await {texts['paired']}\n"
    else:
        road += f"{ROOM_SECOND_START_AWAIT} await {texts['start']}\n{ROOM_SECOND_PAIRING_AWAIT} await {texts['paired']}\n"
        road += f"{ROOM_SECOND_END_AWAIT} await {texts['status']}\n"
    with open(path, "w") as f:
        f.write(road)


def room_run(scratch, player, maker, data, sheet):
    """Both players' runs against one web-API peer, one game server keeping the custom room and
    one match server (its rounds cued, and never cued here: the battle frames come before its
    start countdown is over): the second player starts first and the first once the second is
    seated; once the first player's run is over, the game server's status lets the second end."""
    loopback.CERTS[scratch] = loopback.make_certificates(scratch)
    limit = str(3 * RUN_LIMIT)
    match = loopback.PeerProcess(scratch, "ws_peer.py", "match", cued_match_scenario(scratch), ["--role", "match", "--limit", limit])
    game = loopback.PeerProcess(scratch, "ws_peer.py", "game", "custom_room.json",
                                ["--role", "game", "--limit", limit, "--match-url", f"wss://127.0.0.1:{match.port}/match"])
    web = loopback.PeerProcess(scratch, "web_api_peer.py", "web", "web_api.json",
                               ["--game-url", f"wss://127.0.0.1:{game.port}/game", "--limit", limit])
    processes = {}
    try:
        path = loopback.urllib.parse.urlsplit(loopback.P.web["configuration_url"]).path
        app = login_data(scratch, maker, data, sheet, f"https://127.0.0.1:{web.port}{path}")
        profile = os.path.join(scratch, "profile.json")
        with open(profile, "w") as f:
            json.dump({"model": "iPhone8,1", "languages": ["en"], "trustedCertificates": "ca.pem"}, f)

        def start(name, frames, capture_every):
            config, documents = pair_player(scratch, name)
            os.makedirs(config)
            lay_vendor_id(app, config, PAIR_DEVICES[name])
            script = os.path.join(scratch, f"room-{name}.txt")
            room_script(script, name == "a")
            capture = os.path.join(scratch, name)
            processes[name] = start_player(
                player, ["--frames", str(frames), "--data", app, "--device-profile", profile, "--input", script,
                         "--capture", capture, "--capture-every", str(capture_every), "--frame-time", PAIR_FRAME_TIME,
                         "--random-seed", "7", "--battle-trace"],
                capture + ".log", dict(os.environ, XDG_DATA_HOME=documents, XDG_CONFIG_HOME=config))

        start("b", ROOM_SECOND_FRAMES, ROOM_SECOND_FRAMES)
        # The first player starts once the game server has seated the second (its frames wait
        # meanwhile for the start's phase 1).
        deadline = time.monotonic() + 2 * RUN_LIMIT
        while processes["b"].poll() is None and not any(line.get("room") == ["", "B2", "", ""] for line in game.lines()):
            if time.monotonic() > deadline:
                raise Failure("the second player's seating passed its time limit")
            time.sleep(0.05)
        if processes["b"].poll() is not None:
            raise Failure("the second player ended before the game server seated it")
        start("a", ROOM_BATTLE_FRAME, PAIR_CAPTURE_EVERY)
        logs = {"a": finish_player(processes["a"], os.path.join(scratch, "a.log"), "player a")}
        game.cue("heartbeat")
        logs["b"] = finish_player(processes["b"], os.path.join(scratch, "b.log"), "player b")
        return {"game": game.lines(), "match": match.lines(), "logs": logs}
    finally:
        for process in processes.values():
            if process.poll() is None:
                process.kill()
        web.stop()
        game.stop()
        match.stop()


ROOM_TITLE_ICON_GAP = 8  # the room screen's gap between its type icon and the title's text


def room_title_ink(image, name, icon=False):
    """The room title's line (its label's box, the title's height): the design x where the
    title's text ink begins, right of the room-type icon's ink that heads it (runs of light ink
    columns, a run's columns at most 3 pixels apart); with `icon`, the icon's ink's first and last
    design x instead."""
    x, y, w, h = label_box("CustomRoomScreen", "Title")
    px = image.load()
    left, top = design_point(image, x - w / 2, y + h / 2)
    right, bottom = design_point(image, x + w / 2, y - h / 2)
    columns = [i for i in range(left, right) if any(min(px[i, j]) >= 150 for j in range(top, bottom))]
    runs = runs_of(columns, 3)
    if len(runs) < 2:
        raise Failure(f"{name}: the room title's line holds the ink runs {runs}, not the type icon and the title")
    scale = view_scale(*image.size)
    if icon:
        return tuple((i - image.size[0] / 2) / scale for i in runs[0])
    return (runs[1][0] - image.size[0] / 2) / scale


def room_icon_point(language, room_id):
    """Where the room-type icon stands in the room of that id: its width's half and the gap before
    the title's text, which the title label centres (its ink's width in the UI font)."""
    objects = prefab_objects("CustomRoomScreen")
    title = next(t[language] for t in loopback.P.sheet["localisation"]["texts"] if t["key"] == "room_title")
    size = objects["Title"]["fields"]["Tarq.UILabel"]["fontSize"]
    icon = objects["RoomType"]["fields"]["Tarq.UISprite"]["width"]
    x, y = design_centre(objects, "Title")
    return (x - text_width(title.replace("{0}", room_id), size, 480) / 2 - ROOM_TITLE_ICON_GAP - icon / 2, y)


def room_key_pixels(image, name, leaders=(1001, 1002), lines=6):
    """The room of two during the count, its host's view: the background's panel fill away from
    its widgets, the two-player room's icon heading the title (its left figure's head where the
    icon stands its gap before the title's text), the members' leader portraits in seats 0 and 1
    (the avatars' face fill at their centres) and no portrait in seats 2 and 3, and the chat's
    lines (six: the welcome, the hint, the echoed line, the count's 4, 3 and 2) at the bottom of
    its label."""
    objects = prefab_objects("CustomRoomScreen")
    panel = svg_fill("panel")
    icon = objects["RoomType"]["fields"]["Tarq.UISprite"]["width"]
    # The text's ink begins a pixel or two right of its layout's edge (the first glyph's bearing),
    # well inside the head's radius of 5 of the icon's 32 units.
    centre = room_title_ink(image, name) - 1 - ROOM_TITLE_ICON_GAP - icon / 2
    points = [(-270, -130, panel, "the screen's panel"), (270, -130, panel, "the screen's panel"),
              # The icon's left figure's head: (10, 10) of its 32 units, on the sprite's width.
              (centre - 6 * icon / 32, design_centre(objects, "Title")[1] + 6 * icon / 32,
               svg_fill(sheet_text("sprites", "room_two_player_icon")), "the two-player room's icon before the title")]
    for seat, leader in enumerate(leaders):
        points.append((*design_centre(objects, f"Seat{seat}Portrait"), svg_fill(f"avatar_{leader}"), f"seat {seat}'s leader"))
    pair_expect(image, name, points)
    px = image.load()
    # A free seat looks empty: its frame's 48-unit picture drawn 90 wide shows the plus at its
    # centre and the dark ground 8 units off both its arms, no portrait.
    unit = 90 / 48
    for seat in (2, 3):
        fx, fy = design_centre(objects, f"Seat{seat}Frame")
        point = design_point(image, *design_centre(objects, f"Seat{seat}Portrait"))
        if any(all(abs(p - q) <= 8 for p, q in zip(px[point], svg_fill(a))) for a in ("avatar_1001", "avatar_1002")):
            raise Failure(f"{name}: free seat {seat} shows a portrait")
        pair_expect(image, name, [(fx, fy, (0x7f, 0x8c, 0x8d), f"free seat {seat}'s plus"),
                                  (fx - 8 * unit, fy + 8 * unit, svg_fill("seat_free"), f"free seat {seat}'s ground")])
    # Each member's name fits its seat: its light ink lies within the seat's width, below its taken
    # frame (86 x 80 about the frame's centre) and clear of the free seat's 90-high frame beneath.
    for seat in (0, 1):
        fx, fy = design_centre(objects, f"Seat{seat}Frame")
        below = design_centre(objects, f"Seat{seat + 2}Frame")[1]
        left, top = design_point(image, fx - 60, fy - 40)
        right, bottom = design_point(image, fx + 60, below + 45)
        ink = [(x, y) for x in range(left, right) for y in range(top + 1, bottom - 1) if min(px[x, y]) >= 150]
        seat_left, seat_right = design_point(image, fx - 43, fy)[0], design_point(image, fx + 43, fy)[0]
        if not ink or min(x for x, _ in ink) < seat_left or max(x for x, _ in ink) > seat_right:
            raise Failure(f"{name}: seat {seat}'s name ink spans x {[min(x for x, _ in ink), max(x for x, _ in ink)] if ink else []}, "
                          f"not inside the seat's {seat_left} to {seat_right} between its frame and the seat below")
    room_chat_lines(image, name, lines)


def room_chat_lines(image, name, lines, prefab="CustomRoomScreen", label="ChatText", last=None):
    """A chat's label (the room's, or a drawer's) shows that many lines: light ink rows in bands,
    one a line, a font size apart, anchored at the label's bottom (the chat style); with `last`
    (a text, and the text of the first line), the last line's ink is as wide as that text in the UI
    font, measured against the first line's ink (the same font and threshold in both)."""
    objects = prefab_objects(prefab)
    px = image.load()
    text = objects[label]["fields"]["Tarq.UILabel"]
    bx, by = design_centre(objects, label)  # its bottom-left corner (pivot 6)
    left, top = design_point(image, bx, by + text["height"])
    right, bottom = design_point(image, bx + text["width"], by)
    rows = [y for y in range(top, bottom) if any(min(px[x, y]) >= 150 for x in range(left, right))]
    bands = [y for i, y in enumerate(rows) if i == 0 or rows[i - 1] != y - 1]
    pitches = {b - a for a, b in zip(bands, bands[1:])}
    if len(bands) != lines or not pitches <= {text["fontSize"] - 1, text["fontSize"], text["fontSize"] + 1} or bottom - rows[-1] > 8:
        raise Failure(f"{name}: the chat's ink rows start at {bands} and end at {rows[-1:]}, not {lines} lines above {bottom}")
    if last is not None:
        def ink(top, bottom):
            columns = [x for x in range(left, right) if any(min(px[x, y]) >= 150 for y in range(top, bottom))]
            return columns[-1] - columns[0] + 1
        got = ink(bands[-1], rows[-1] + 1) / ink(bands[0], bands[1] - 1)
        want = text_width(last[0], text["fontSize"]) / text_width(last[1], text["fontSize"])
        if abs(got - want) > 0.08:
            raise Failure(f"{name}: the chat's last line is {got:.2f} of its first one's width, not the {want:.2f} of "
                          f"{last[0]!r} to {last[1]!r}")


def online_room(scratch, player, maker, data, sheet):
    """Two headless players through one custom room: both open it from the mode menu and take
    sides (the host changing its side), the host chats and starts; both count down, the host
    alone sends phase 3, and both are paired into the room's match and start its battle."""
    got = room_run(scratch, player, maker, data, sheet)
    for name, log in got["logs"].items():
        if "No screen to" in log or "No custom room screen" in log:
            raise Failure(f"player {name}: a screen of the road has no prefab:\n{log[-3000:]}")
    sides = [(line["conn"], line["got"]["data"]) for line in got["game"] if line.get("got", {}).get("type") == 128]
    if sides != [(1, 1), (2, 1), (2, 0)]:
        raise Failure(f"the sides asked for are {sides}, not the second player's B, then the host's B and A")
    rooms = [line["room"] for line in got["game"] if "room" in line]
    if rooms[:3] != [["", "B2", "", ""], ["", "B2", "", "A1"], ["A1", "B2", "", ""]]:
        raise Failure(f"the room's seats went {rooms[:3]}")
    chats = [line["got"]["data"] for line in got["game"] if line.get("got", {}).get("type") == 127]
    if chats != ["Ann" + sheet_text("patterns", "chat_separator") + ROOM_CHAT_TEXT]:
        raise Failure(f"the chat lines sent are {chats}")
    phases = [(line["conn"], line["got"]["data"]) for line in got["game"] if line.get("got", {}).get("type") == 125]
    phase_key = next(m["key"] for m in loopback.P.sheet["protocol"]["game_client_messages"] if m["role"] == "room_phase")
    if [(c, d.get(phase_key)) for c, d in phases] != [(2, 1), (2, 3)]:
        raise Failure(f"the room's 125s are {phases}, not the host's phase 1 then 3")
    if not any(line.get("paired") == ["A1", "B2"] for line in got["game"]):
        raise Failure("the game server never paired the room's members")
    opened = [line for line in got["match"] if "open" in line]
    if len(opened) != 2:
        raise Failure(f"the match server saw {len(opened)} connections, not both members: {opened}")
    a, b = os.path.join(scratch, "a"), os.path.join(scratch, "b")
    # The room's two opening lines (the welcome and the hint) show before any other line arrives.
    room_chat_lines(Image.open(os.path.join(a, f"frame_{ROOM_SIDE_A_TAP:06d}.png")).convert("RGB"),
                    f"the host's room at frame {ROOM_SIDE_A_TAP}, before its chat", 2)
    pair_golden(os.path.join(a, f"frame_{ROOM_COUNT_FRAME:06d}.png"), f"room_count_frame_{ROOM_COUNT_FRAME:06d}", room_key_pixels)
    pair_golden(os.path.join(a, f"frame_{ROOM_BATTLE_FRAME:06d}.png"), f"room_battle_frame_{ROOM_BATTLE_FRAME:06d}",
                online_battle_key_pixels, room_battle_in_motion())
    # The second player's battle runs too: its last capture shows the battle's HUD.
    last = sorted(f for f in os.listdir(b) if f.startswith("frame_"))[-1]
    online_battle_key_pixels(Image.open(os.path.join(b, last)).convert("RGB"), f"the second player's {last}")


def room_battle_in_motion():
    """The battlefield's band and the minimap as in the paired battle, and the battle's clock, its
    bar and its elapsed time: the match's records carry the match server's clock, and the golden's
    units stand where a start a few frames later put them (its run waited on the wall clock for
    the match's opening)."""
    field = battlefield_in_motion()
    boxes = hud_boxes(("Clock", "ClockFill", "Elapsed"))

    def skip(x, y):
        return field(x, y) or any(left <= x <= right and top <= y <= bottom for left, top, right, bottom in boxes)
    return skip


# --- the profile road: the guest's profile, an e-mail sign-in, a new password ---------------------

# The profile, ranking and options road (640 x 480, design (x, y) at (320 + x, 240 - y)): Start and
# Guest; the home page's Profile; the profile's e-mail log-in, the e-mail typed and checked, the
# password typed and the login confirmed (100 answered with 313); Change password, a new one typed
# and confirmed; the profile closed; the home page's ranking icon, tab 2 and tab 3, closed; the
# home page's Options and Disconnect.
PROFILE_FIRST_PASSWORD = "pw-first-7"
PROFILE_NEW_PASSWORD = "pw-second-9"
PROFILE_FRAMES = (800, 1400, 1900, 2300)
PROFILE_GUEST_FRAME = 700  # the profile of the signed-in guest, before its e-mail sign-in


def guest_profile_checks(frame):
    """The signed-in guest's profile: every number's caption holds text, and the account line is
    the sheet's guest-account text (its ink as wide as the text in the UI font), not a blank or
    another text."""
    for caption in ("PointsCaption", "CounterCaption", "CollectionCaption", "Progress1Caption", "Progress2Caption",
                    "Progress4Caption", "Progress5Caption"):
        if not ink_columns(frame, label_box("ProfileScreen", caption)):
            raise Failure(f"the guest's profile: the caption {caption} shows no text")
    key = prefab_objects("ProfileScreen")["NotLoggedInText"]["fields"]["Tarq.UILocalize"]["key"]
    text = next(t["en"] for t in loopback.P.sheet["localisation"]["texts"] if t["key"] == key)
    size = prefab_objects("ProfileScreen")["NotLoggedInText"]["fields"]["Tarq.UILabel"]["fontSize"]
    ink = ink_columns(frame, label_box("ProfileScreen", "NotLoggedInText"))
    want = text_width(text, size, 480)
    if not ink or abs(ink[-1] - ink[0] + 1 - want) > 0.05 * want + 3:
        raise Failure(f"the guest's profile: the account line's ink spans {ink[:1] + ink[-1:]}, not the {want:.0f} "
                      f"pixels of {text!r}")


def tap_point(frame, point):
    x, y = point
    return f"{frame} touch 1 began {320 + x:.0f} {240 - y:.0f}\n{frame + 2} touch 1 ended {320 + x:.0f} {240 - y:.0f}\n"


def profile_road_script():
    chooser, home = prefab_objects("LoginChooserScreen"), prefab_objects("HomePage")
    profile, panel = prefab_objects("ProfileScreen"), prefab_objects("LoginPanel")
    dialog, ranking, options = prefab_objects("TextInputDialog"), prefab_objects("RankingScreen"), prefab_objects("OptionsScreen")
    box = prefab_objects("MessageBox")
    return (TITLE_TAP + tap_point(320, design_centre(chooser, "Guest")) + tap_point(600, design_centre(home, "Profile"))
            + tap_point(750, design_centre(profile, "EmailLogin"))
            + tap_point(850, design_centre(panel, "Identifier")) + "855 text rin@example.org\n860 text done\n"
            + tap_point(880, design_centre(panel, "Submit"))
            + tap_point(1000, design_centre(panel, "Password")) + f"1005 text {PROFILE_FIRST_PASSWORD}\n1010 text done\n"
            + tap_point(1030, design_centre(panel, "Submit"))
            + tap_point(1110, box_button())  # the e-mail-saved box over the profile screen
            + tap_point(1150, design_centre(profile, "Password"))
            + tap_point(1250, design_centre(dialog, "DialogInput")) + f"1255 text {PROFILE_NEW_PASSWORD}\n1260 text done\n"
            + tap_point(1280, design_centre(dialog, "DialogConfirm"))
            + tap_point(1450, design_centre(profile, "Close")) + tap_point(1550, design_centre(home, "Ranking"))
            + tap_point(1750, design_centre(ranking, "Tab2")) + tap_point(1950, design_centre(ranking, "Tab3"))
            + tap_point(2050, design_centre(ranking, "Close")) + tap_point(2150, design_centre(home, "Options"))
            + tap_point(2400, design_centre(options, "Disconnect")))


def fill_checks(points):
    """Key pixels: each design point shows the SVG fill of its sprite (within 2 per channel)."""
    def check(image, name):
        px = image.load()
        for x, y, sprite, what in points:
            point = design_point(image, x, y)
            colour = svg_fill(sprite)
            if not all(abs(p - q) <= 2 for p, q in zip(px[point], colour)):
                raise Failure(f"{name}: {what} at {point} is {px[point]}, not the {sprite} fill {colour}")
    return check


def profile_road_key_pixels(frame):
    """Worked from the prefabs' numbers: the screen's background panel away from its widgets, and
    the fills that tell the road's state (the e-mail-only account's Password button and no bind
    button; the selected tab's background; the Disconnect button of a connected game)."""
    if frame == 800:
        # The sign-in panel over the profile, which it covers whole: one close button, the panel's
        # own, where the profile's was; the panel's fill over the profile's title and where the
        # panel's close once stood apart.
        profile, panel = prefab_objects("ProfileScreen"), prefab_objects("LoginPanel")
        cx, cy = design_centre(panel, "Close")
        if (cx, cy) != tuple(design_centre(profile, "Close")):
            raise Failure(f"the sign-in panel's close at {(cx, cy)} is not where the profile's is")
        tx, ty = design_centre(profile, "Title")
        return fill_checks([(cx, cy - 9, "close", "the one close button"), (tx, ty, "panel", "the sign-in panel over the profile's title"),
                            (252, 152, "panel", "the sign-in panel where no second close stands"),
                            (-250, -180, "panel", "the sign-in panel over the profile's corner")])
    if frame == 1400:
        objects = prefab_objects("ProfileScreen")
        px, py = design_centre(objects, "Password")
        bx, by = design_centre(objects, "Bind")
        width = objects["Password"]["fields"]["Tarq.UISprite"]["width"]
        return fill_checks([(-200, -195, "panel", "the background"), (200, -195, "panel", "the background"),
                            (px - 0.4 * width, py, "button", "the Password button"), (px + 0.4 * width, py, "button", "the Password button"),
                            (bx, by, "panel", "the background where an e-mail-only account shows no bind button")])
    if frame == 1900:
        objects = prefab_objects("RankingScreen")
        tab_height = objects["Tab1"]["fields"]["Tarq.UISprite"]["height"]
        label_height = objects["Tab1Label"]["fields"]["Tarq.UILabel"]["height"]
        # Between the label's rectangle (where the highlights are) and the tab's edge.
        dy = (tab_height / 2 + label_height / 2) / 2
        points = [(-250, -180, "panel", "the background"), (250, -180, "panel", "the background")]
        for i, sprite in enumerate(sprite_format(role) for role in ("tab_unselected", "tab_selected", "tab_unselected")):
            x, y = design_centre(objects, f"Tab{i + 1}")
            points.append((x, y + dy, sprite, f"tab {i + 1} with the second selected"))
        return fill_checks(points)
    objects = prefab_objects("OptionsScreen")
    x, y = design_centre(objects, "Disconnect")
    width = objects["Disconnect"]["fields"]["Tarq.UISprite"]["width"]
    # Beside the options, the home page's badge of the current leader (the player's first progress
    # value): its 32-pixel sprite at the home screen's scale of 2.5, its fill 12 pixels of the
    # sprite left of its centre, clear of the star.
    with open(os.path.join(HERE, "..", "peers", "scenarios", "profile_road.json")) as f:
        leader = json.load(f)["records"]["player_record"]["progress_0"]
    bx, by = design_centre(prefab_objects("HomePage"), "Badge")
    badge = sprite_format("badge").replace("{}", str(leader))
    return fill_checks([(-150, -110, "panel", "the background"), (150, -110, "panel", "the background"),
                        (x - 0.4 * width, y, "button", "the Disconnect button"), (x + 0.4 * width, y, "button", "the Disconnect button"),
                        (bx - 12 * 2.5, by, badge, "the current leader's badge")])


def profile_road(scratch, player, maker, data, sheet):
    loopback.CERTS[scratch] = loopback.make_certificates(scratch)
    game = loopback.PeerProcess(scratch, "ws_peer.py", "game", "profile_road.json", ["--role", "game", "--limit", str(PEER_LIMIT)])
    web = loopback.PeerProcess(scratch, "web_api_peer.py", "web", "profile_web.json",
                               ["--game-url", f"wss://127.0.0.1:{game.port}/game", "--limit", str(PEER_LIMIT)])
    try:
        path = loopback.urllib.parse.urlsplit(loopback.P.web["configuration_url"]).path
        app = login_data(scratch, maker, data, sheet, f"https://127.0.0.1:{web.port}{path}")
        profile = os.path.join(scratch, "profile.json")
        with open(profile, "w") as f:
            json.dump({"model": "iPhone8,1", "languages": ["en"], "trustedCertificates": "ca.pem"}, f)
        script = os.path.join(scratch, "road.txt")
        with open(script, "w") as f:
            f.write(profile_road_script())
        documents, config = os.path.join(scratch, "documents"), os.path.join(scratch, "config")
        os.makedirs(documents)
        os.makedirs(config)
        capture = os.path.join(scratch, "road")
        run_player(player, ["--frames", "2600", "--data", app, "--device-profile", profile, "--input", script,
                            "--capture", capture, "--frame-time", "0.0166667", "--capture-every", "100"],
                   capture + ".log", dict(os.environ, XDG_DATA_HOME=documents, XDG_CONFIG_HOME=config))
        with open(capture + ".log", errors="replace") as f:
            log = f.read()
        if "No screen to" in log:
            raise Failure(f"a screen of the road has no prefab:\n{log[-3000:]}")
        for password in (PROFILE_FIRST_PASSWORD, PROFILE_NEW_PASSWORD):
            if password in log:
                raise Failure(f"the run's log shows a password:\n{log[-3000:]}")
        # The credential store's own warning (no secret service on a headless machine) names no credential.
        warning = loopback.game_content.pattern_texts(loopback.P.sheet)["credential_file_warning"]
        no_credentials_in(log.replace(warning, ""), "the profile road")
        p = loopback.P
        form = next(f for f in p.sheet["protocol"]["forms"] if f["role"] == "change_password")
        posted = [line for line in web.lines() if line.get("fields") and line["fields"][0] == [form["fields"][0]["key"], form["request"]]]
        if len(posted) != 1:
            raise Failure(f"the web API got {len(posted)} password changes: {web.lines()}\n{log[-3000:]}")
        keys = [k for k, _ in posted[0]["fields"]]
        if keys != [f["key"] for f in form["fields"]]:
            raise Failure(f"the password change's fields are {keys}, not the form's in order")
        values = [v for _, v in posted[0]["fields"]]
        if values[1:] != ["R1", PROFILE_FIRST_PASSWORD, PROFILE_NEW_PASSWORD]:
            raise Failure(f"the password change carried {values[1:]}, not the account, the saved and the new password")
        ranking = [line["got"].get("data") for line in game.lines() if line.get("got", {}).get("type") == 103]
        if ranking != [1, 3]:
            raise Failure(f"the game server got 103 with {ranking}, not the first open's 1 and the never-received third list's 3:\n{log[-3000:]}")
        # The disconnect at the road's end closes the one connection before the run ends.
        closed = [line for line in game.lines() if "closed" in line]
        if len(closed) != 1:
            raise Failure(f"the options' disconnect closed {len(closed)} connections: {game.lines()[-5:]}\n{log[-3000:]}")
        guest_profile_checks(os.path.join(capture, f"frame_{PROFILE_GUEST_FRAME:06d}.png"))
        for frame in PROFILE_FRAMES:
            name = f"frame_{frame:06d}.png"
            matches_golden(os.path.join(capture, name), f"profile_road_frame_{frame:06d}", profile_road_key_pixels(frame))
    finally:
        web.stop()
        game.stop()


# --- the stacked screens road: Ranking, then Options, then Profile over the home page -------------
# 640 x 480, design (x, y) at (320 + x, 240 - y). A sheet copy gives Ranking and Options each a
# collider navigation button (a plain collider, no widget) that opens the next screen, so three
# screens stand open over each other.
STACK_NEXT = {"RankingScreen": "OptionsScreen", "OptionsScreen": "ProfileScreen"}
STACK_NAV_SIZE = 24


# The lists a reply fills with rows at run time; their panels keep a region without clipping it
# (clip mode 4), so the rows run on down to the screen's edge.
STACK_FILLED_LISTS = {"RankingScreen": "List"}


def widget_rects(name):
    """Every widget of a prefab as (object, x, y, width, height, collider) at its design place, the
    prefab's root at (0, 0); a clipped list filled at run time as its clip rectangle."""
    objects = prefab_objects(name)
    rects = []
    for o in objects.values():
        x, y = design_centre(objects, o["name"])
        for kind, values in o.get("fields", {}).items():
            if kind == "Tarq.UIPanel" and "baseClipRegion" in values and STACK_FILLED_LISTS.get(name) == o["name"]:
                r = values["baseClipRegion"]
                top = y + r["y"] + r["w"] / 2
                bottom = design_centre(objects, "Background")[1] - objects["Background"]["fields"]["Tarq.UISprite"]["height"] / 2
                rects.append((o["name"], x + r["x"], (top + bottom) / 2, r["z"], top - bottom, False))
            elif kind != "Tarq.UIPanel" and "width" in values and "height" in values and o["name"] != "Blocker":
                rects.append((o["name"], x, y, values["width"], values["height"], "collider" in o))
    return rects


def inside(point, rect, margin=0):
    _, x, y, w, h, _ = rect
    return abs(point[0] - x) <= w / 2 + margin and abs(point[1] - y) <= h / 2 + margin


def inside_fill(point, background):
    """Inside the part of a stretched 64-unit panel sprite that shows its fill: its outline (the
    SVG's 2-unit stroke from 1 unit in) stretched with the sprite, one unit more for the
    filtering."""
    _, x, y, w, h, _ = background
    return abs(point[0] - x) <= w / 2 * (1 - 2 * 4 / 64) and abs(point[1] - y) <= h / 2 * (1 - 2 * 4 / 64)


def stack_nav_point(screen):
    """Where the sheet copy puts a screen's navigation button: inside its background, clear of its
    own widgets, and outside the background of the screen it opens where there is room (Profile
    covers Options wholly; the empty-spot taps keep clear of the buttons)."""
    rects = widget_rects(screen)
    background = next(r for r in rects if r[0] == "Background")
    above = next(r for r in widget_rects(STACK_NEXT[screen]) if r[0] == "Background")
    _, _, _, w, h, _ = background
    half = STACK_NAV_SIZE / 2 + 4
    spots = [(x, y) for y in range(-int(h / 2 - STACK_NAV_SIZE), int(h / 2 - STACK_NAV_SIZE) + 1, 10)
             for x in range(-int(w / 2 - STACK_NAV_SIZE), int(w / 2 - STACK_NAV_SIZE) + 1, 10)]
    free = [p for p in spots if not any(inside(p, r, half) for r in rects if r[0] != "Background")]
    beside = [p for p in free if not inside(p, above, half)]
    if not (beside or free):
        raise Failure(f"no free spot on {screen} for its navigation button")
    return (beside or free)[0]


def stack_prefab_patch(prefabs):
    for prefab in prefabs["prefabs"]:
        if prefab["name"] in STACK_NEXT:
            x, y = stack_nav_point(prefab["name"])
            prefab["objects"].append({
                "name": "OpenNext", "parent": prefab["name"], "position": [x, y],
                "components": ["Transform", "BoxCollider", "Game.ColliderNavigationButton"],
                "collider": {"size": [STACK_NAV_SIZE, STACK_NAV_SIZE, 1]},
                "fields": {"Game.ColliderNavigationButton": {"path": STACK_NEXT[prefab["name"]], "mode": 2}}})


def stack_empty_tap(top, beneath):
    """A spot inside the top screen's background, clear of its own widgets and of every
    navigation button, over a control of a screen beneath (the first such control's centre,
    nudged along the control until it clears the top's widgets)."""
    top_rects = widget_rects(top)
    background = next(r for r in top_rects if r[0] == "Background")
    navs = [stack_nav_point(s) for s in STACK_NEXT]
    for screen in beneath:
        for r in widget_rects(screen) if screen != "HomePage" else home_controls():
            if not r[5]:
                continue
            _, x, y, w, h, _ = r
            for dx in (0, -w / 3, w / 3):
                point = (x + dx, y)
                if (inside_fill(point, background) and not any(inside(point, t, 4) for t in top_rects if t[0] != "Background")
                        and all(abs(point[0] - nx) > STACK_NAV_SIZE and abs(point[1] - ny) > STACK_NAV_SIZE for nx, ny in navs)):
                    return point, f"{screen}'s {r[0]}"
    raise Failure(f"no empty spot of {top} over a control beneath")


def home_controls():
    """The home page's widgets at their design places (the page fills the 640 x 480 root)."""
    return widget_rects("HomePage")


def stack_hidden_points(top, beneath):
    """Key pixels worked from the prefabs: each widget centre of a screen beneath that falls
    inside the top screen's background and clear of the top's own widgets shows the top's
    background fill, not the widget beneath."""
    top_rects = widget_rects(top)
    background = next(r for r in top_rects if r[0] == "Background")
    points = []
    for screen in beneath:
        for r in widget_rects(screen):
            point = (r[1], r[2])
            if r[0] == "Background" or not inside_fill(point, background):
                continue
            if any(inside(point, t, 4) for t in top_rects if t[0] != "Background"):
                continue
            points.append((point[0], point[1], "panel", f"{top}'s background over {screen}'s {r[0]}"))
    if len(points) < 3:
        raise Failure(f"{top} hides too few widgets beneath it to tell: {points}")
    return points


STACK_FRAMES = {"home": 700, "ranking": 900, "ranking_tapped": 1000, "options": 1200, "options_tapped": 1300,
                "profile": 1500, "profile_tapped": 1600, "options_back": 1800, "ranking_back": 2000, "home_back": 2200}


def both_checks(*checks):
    def check(image, name):
        for c in checks:
            c(image, name)
    return check


def ranking_rows():
    """The ranking list's rows as the prefab and the screen lay them out: rows 50 apart under the
    list, the scroll view's reset putting the first row's top the panel's soft edge (4 unless the
    prefab sets it) under its clip region's top (where the first row already stands); (design
    centre y of row i, the row's height, the region's bottom)."""
    objects = prefab_objects("RankingScreen")
    _, ly = design_centre(objects, "List")
    panel = objects["List"]["fields"]["Tarq.UIPanel"]
    clip = panel["baseClipRegion"]
    height = objects["Row"]["fields"]["Tarq.UISprite"]["height"]
    top = ly + clip["y"] + clip["w"] / 2 - panel.get("softEdge", {"y": 4})["y"]
    return [top - height / 2 - 50 * i for i in range(7)], height, ly + clip["y"] - clip["w"] / 2


def ranking_rows_clipped(image, name):
    """The seventh row lies below the list's clip region: where its place label would stand, in
    the strip below every panel of the road's screens (2 more for the filtering) to the view's
    edge, the view shows the camera's background, over the screens beneath too."""
    centres, height, bottom = ranking_rows()
    objects = prefab_objects("RankingScreen")
    x = design_centre(objects, "RowPlace")[0]
    assert centres[6] + height / 2 < bottom
    background = title_layout()[0]
    panels = [prefab_objects(name)[part]["fields"]["Tarq.UISprite"]["height"] / 2
              for name, part in (("HomePage", "HomeBackground"), ("RankingScreen", "Background"), ("ProfileScreen", "Background"))]
    px = image.load()
    for y in range(int(math.ceil(max(centres[6] - height / 2, -239.5))), int(centres[6] + height / 2)):
        point = (int(round(320 + x)), int(round(240 - y)))
        if point[1] < 480 and point[1] > 240 + max(panels) + 2 and not all(abs(p - q) <= 2 for p, q in zip(px[point], background)):
            raise Failure(f"{name}: the clipped seventh row shows at {point}: {px[point]}, not the background {background}")


def ranking_list_checks():
    """The list's first six rows inside the region (the row sprite's fill left of the place
    label), the seventh clipped, and no loading text once the rows arrived: the status label's
    box shows the screen's background fill only."""
    objects = prefab_objects("RankingScreen")
    centres, _, _ = ranking_rows()
    place = design_centre(objects, "RowPlace")[0]
    # 15 right of the place label's centre: past its one-digit text, short of the icon.
    points = [(place + 15, y, "panel", f"ranking row {i + 1}") for i, y in enumerate(centres[:6])]
    _, ly = design_centre(objects, "List")
    assert all(abs(y - (ly - 50 * i)) < 0.01 for i, y in enumerate(centres)), "the reset moves the rows"
    sx, sy = design_centre(objects, "Status")
    label = objects["Status"]["fields"]["Tarq.UILabel"]
    fill = svg_fill("panel")

    def check(image, name):
        fill_checks(points)(image, name)
        ranking_rows_clipped(image, name)
        px = image.load()
        for y in range(int(sy - label["height"] / 2 + 2), int(sy + label["height"] / 2 - 2)):
            for x in range(int(sx - label["width"] / 2), int(sx + label["width"] / 2)):
                point = (320 + x, 240 - y)
                if not all(abs(p - q) <= 2 for p, q in zip(px[point], fill)):
                    raise Failure(f"{name}: the status label's box shows {px[point]} at {point}, not the background fill {fill}")
    return check


def ranking_tab_checks(image, name):
    """The ranking's tabs, the first selected: the selected tab's body in its own SVG's fill and
    each other tab's in the unselected one's (so the chosen one stands apart), and the selected
    tab's label readable: its brightest ink at least 4.5 times as luminous as the tab behind it
    (luminances with 0.05 added, as contrast ratios are counted)."""
    screen = prefab_objects("RankingScreen")
    on, off = svg_fill(sheet_text("sprites", "tab_selected")), svg_fill(sheet_text("sprites", "tab_unselected"))
    px = image.load()
    for tab, want in (("Tab1", on), ("Tab2", off), ("Tab3", off)):
        x, y = design_centre(screen, tab)
        w = screen[tab]["fields"]["Tarq.UISprite"]["width"]
        # Inside the tab's stroke, above the highlight band behind the label.
        point = design_point(image, x - w / 2 + 20, y + 16)
        if max(abs(p - q) for p, q in zip(px[point], want)) > 3:
            raise Failure(f"{name}: {tab}'s body at {point} is {px[point]}, not {want}")
    x, y = design_centre(screen, "Tab1Label")
    box = screen["Tab1Label"]["fields"]["Tarq.UILabel"]
    left, top = design_point(image, x - box["width"] / 2, y + box["height"] / 2)
    right, bottom = design_point(image, x + box["width"] / 2, y - box["height"] / 2)
    pixels = sorted((px[i, j] for i in range(left, right) for j in range(top, bottom)), key=png_rgba.luminance)
    ground, ink = pixels[len(pixels) // 4], pixels[-1]
    ratio = png_rgba.contrast(ink, ground)
    if ratio < 4.5:
        raise Failure(f"{name}: the selected tab's label {ink} over {ground} has a contrast of {ratio:.1f}, under 4.5")


def stack_road_script():
    chooser, home = prefab_objects("LoginChooserScreen"), prefab_objects("HomePage")
    f = STACK_FRAMES
    ranking_empty, _ = stack_empty_tap("RankingScreen", ["HomePage"])
    options_empty, _ = stack_empty_tap("OptionsScreen", ["RankingScreen", "HomePage"])
    profile_empty, _ = stack_empty_tap("ProfileScreen", ["OptionsScreen", "RankingScreen", "HomePage"])
    return (TITLE_TAP + tap_point(320, design_centre(chooser, "Guest"))
            + tap_point(f["home"] + 20, design_centre(home, "Ranking"))
            + tap_point(f["ranking"] + 20, ranking_empty)
            + tap_point(f["ranking_tapped"] + 20, stack_nav_point("RankingScreen"))
            + tap_point(f["options"] + 20, options_empty)
            + tap_point(f["options_tapped"] + 20, stack_nav_point("OptionsScreen"))
            + tap_point(f["profile"] + 20, profile_empty)
            + tap_point(f["profile_tapped"] + 20, design_centre(prefab_objects("ProfileScreen"), "Close"))
            + tap_point(f["options_back"] + 20, design_centre(prefab_objects("OptionsScreen"), "Close"))
            + tap_point(f["ranking_back"] + 20, design_centre(prefab_objects("RankingScreen"), "Close")))


def same_frame(a, b, what):
    got, want = Image.open(a).convert("RGB"), Image.open(b).convert("RGB")
    if got.size != want.size or got.tobytes() != want.tobytes():
        first = pixels_over(channel_gaps(got, want), 0)[:1] if got.size == want.size else [(0, 0)]
        raise Failure(f"{what}: {os.path.basename(a)} differs from {os.path.basename(b)} first at {first[0] if first else (0, 0)}")


def stack_road(scratch, player, maker, data, sheet):
    loopback.CERTS[scratch] = loopback.make_certificates(scratch)
    game = loopback.PeerProcess(scratch, "ws_peer.py", "game", "profile_road.json", ["--role", "game", "--limit", str(PEER_LIMIT)])
    web = loopback.PeerProcess(scratch, "web_api_peer.py", "web", "profile_web.json",
                               ["--game-url", f"wss://127.0.0.1:{game.port}/game", "--limit", str(PEER_LIMIT)])
    try:
        path = loopback.urllib.parse.urlsplit(loopback.P.web["configuration_url"]).path
        app = login_data(scratch, maker, data, sheet, f"https://127.0.0.1:{web.port}{path}", stack_prefab_patch)
        profile = os.path.join(scratch, "profile.json")
        with open(profile, "w") as f:
            json.dump({"model": "iPhone8,1", "languages": ["en"], "trustedCertificates": "ca.pem"}, f)
        script = os.path.join(scratch, "road.txt")
        with open(script, "w") as f:
            f.write(stack_road_script())
        documents, config = os.path.join(scratch, "documents"), os.path.join(scratch, "config")
        os.makedirs(documents)
        os.makedirs(config)
        capture = os.path.join(scratch, "road")
        run_player(player, ["--frames", "2300", "--data", app, "--device-profile", profile, "--input", script,
                            "--capture", capture, "--capture-every", "100", "--frame-time", "0.0166667"],
                   capture + ".log", dict(os.environ, XDG_DATA_HOME=documents, XDG_CONFIG_HOME=config))
        with open(capture + ".log", errors="replace") as f:
            log = f.read()
        if "No screen to" in log:
            raise Failure(f"a screen of the road has no prefab:\n{log[-3000:]}")
        got = [line["got"].get("type") for line in game.lines() if "got" in line]
        ranking = [line["got"].get("data") for line in game.lines() if line.get("got", {}).get("type") == 103]
        if ranking != [1]:
            raise Failure(f"the game server got 103 with {ranking}, not only the ranking's first open's 1: {got}\n{log[-3000:]}")
        frame = {k: os.path.join(capture, f"frame_{v:06d}.png") for k, v in STACK_FRAMES.items()}
        # A tap on an empty spot of the top screen changes nothing, above or beneath, and each
        # close gives back the screens beneath exactly as they were.
        same_frame(frame["ranking_tapped"], frame["ranking"], "the tap on the ranking's empty spot")
        same_frame(frame["options_tapped"], frame["options"], "the tap on the options' empty spot")
        same_frame(frame["profile_tapped"], frame["profile"], "the tap on the profile's empty spot")
        same_frame(frame["options_back"], frame["options"], "the options under the closed profile")
        same_frame(frame["ranking_back"], frame["ranking"], "the ranking under the closed options")
        same_frame(frame["home_back"], frame["home"], "the home page under the closed ranking")
        ranking = ranking_list_checks()
        checks = {"ranking": both_checks(fill_checks(stack_hidden_points("RankingScreen", ["HomePage"])), ranking,
                                         ranking_tab_checks),
                  "options": fill_checks(stack_hidden_points("OptionsScreen", ["RankingScreen", "HomePage"])),
                  "profile": both_checks(fill_checks(stack_hidden_points("ProfileScreen", ["OptionsScreen", "RankingScreen", "HomePage"])),
                                         ranking_rows_clipped)}
        for name, check in checks.items():
            matches_golden(frame[name], f"stack_road_{name}", check)
    finally:
        web.stop()
        game.stop()


# --- the language road: the options' language chooser, Chinese picked, the game restarted ---------
# 640 x 480, design (x, y) at (320 + x, 240 - y); one preference store for both runs.
LANGUAGE_FRAMES = {"options": 900, "list": 1000, "chosen": 1200}
LANGUAGE_PICKED = "zh-Hans"  # the language table's second language


def language_list_items():
    """The open list's entries under the options' Language button, worked from the popup list's
    layout: the list opens below the button (its position 2) from the button's bottom-left
    corner, each entry one font size high with the popup's item padding above it and at its left,
    as wide as the button less the padding on both sides; entry i's centre."""
    objects = prefab_objects("OptionsScreen")
    x, y = design_centre(objects, "Language")
    sprite = objects["Language"]["fields"]["Tarq.UISprite"]
    popup = objects["Language"]["fields"]["Tarq.UIPopupList"]
    size, pad = popup["fontSize"], popup.get("itemPadding", {"x": 4, "y": 4})
    left, bottom = x - sprite["width"] / 2, y - sprite["height"] / 2
    width = sprite["width"] - 2 * pad["x"]
    return ([(left + pad["x"] + width / 2, bottom - pad["y"] - i * (size + pad["y"]) - size / 2) for i in range(2)],
            width, size, pad)


def language_key_pixels(state):
    """Worked from the prefab's numbers: the options' background clear of its widgets, the
    Language and Disconnect buttons' fill at both ends (the open list ends above the Disconnect
    button); with the list open, its background's fill right of the entries' short names."""
    objects = prefab_objects("OptionsScreen")
    points = [(-150, -110, "panel", "the options' background"), (150, -110, "panel", "the options' background")]
    for button in ("Language", "Disconnect"):
        x, y = design_centre(objects, button)
        width = objects[button]["fields"]["Tarq.UISprite"]["width"]
        points += [(x - 0.4 * width, y, "button", f"the {button} button"), (x + 0.4 * width, y, "button", f"the {button} button")]
    if state == "list":
        items, list_width, _, _ = language_list_items()
        for i, (ix, iy) in enumerate(items[1:], 1):
            points.append((ix + list_width / 2 - 12, iy, "panel", f"the open list's background beside entry {i}"))
    return fill_checks(points)


def differ_only_in_labels(a, b, prefabs, must):
    """Two 640 x 480 frames differ only inside the label boxes of the prefabs (each laid at the
    view's centre), and inside each label of `must`."""
    boxes = {f"{prefab}/{o['name']}": label_box(prefab, o["name"])
             for prefab in prefabs for o in prefab_objects(prefab).values() if o.get("fields", {}).get("Tarq.UILabel")}
    differ_only_in_boxes(a, b, boxes, must)


def language_road(scratch, player, maker, data, sheet):
    loopback.CERTS[scratch] = loopback.make_certificates(scratch)
    game = loopback.PeerProcess(scratch, "ws_peer.py", "game", "profile_road.json", ["--role", "game", "--limit", str(PEER_LIMIT)])
    web = loopback.PeerProcess(scratch, "web_api_peer.py", "web", "profile_web.json",
                               ["--game-url", f"wss://127.0.0.1:{game.port}/game", "--limit", str(PEER_LIMIT)])
    try:
        path = loopback.urllib.parse.urlsplit(loopback.P.web["configuration_url"]).path
        app = login_data(scratch, maker, data, sheet, f"https://127.0.0.1:{web.port}{path}")
        profile = os.path.join(scratch, "profile.json")
        with open(profile, "w") as f:
            json.dump({"model": "iPhone8,1", "languages": ["en"], "trustedCertificates": "ca.pem"}, f)
        documents, config = os.path.join(scratch, "documents"), os.path.join(scratch, "config")
        os.makedirs(documents)
        os.makedirs(config)
        home, options = prefab_objects("HomePage"), prefab_objects("OptionsScreen")
        items, _, _, _ = language_list_items()
        f = LANGUAGE_FRAMES
        guest = design_centre(prefab_objects("LoginChooserScreen"), "Guest")
        # A person's mouse first: a key (the event camera's mouse scheme), then the pointer over
        # the chooser's Guest through the window's queue, which the chooser's closing leaves the
        # hovered object; the language list must open all the same (it once took that object).
        mouse = f"300 window key a\n305 window move {320 + guest[0]:.0f} {240 - guest[1]:.0f}\n" \
                f"310 window move {321 + guest[0]:.0f} {240 - guest[1]:.0f}\n"
        first = (TITLE_TAP + mouse + tap_point(320, guest)
                 + tap_point(f["options"] - 200, design_centre(home, "Options"))
                 + tap_point(f["options"] + 20, design_centre(options, "Language"))
                 + tap_point(f["list"] + 20, items[1]))
        # The restart signs in with the stored guest at once and opens the options as before; then
        # music off, on again, and the third option on.
        music, third = design_centre(options, "Music"), design_centre(options, "Third")
        again = (TITLE_TAP + tap_point(f["options"] - 200, design_centre(home, "Options"))
                 + tap_point(f["options"] + 20, music) + tap_point(f["options"] + 120, music)
                 + tap_point(f["options"] + 220, third))
        captures = {}
        for name, script, frames in (("first", first, f["chosen"] + 10), ("again", again, f["options"] + 310)):
            script_path = os.path.join(scratch, f"{name}.txt")
            with open(script_path, "w") as out:
                out.write(script)
            capture = os.path.join(scratch, name)
            run_player(player, ["--frames", str(frames), "--data", app, "--device-profile", profile, "--input", script_path,
                                "--capture", capture, "--capture-every", "100", "--frame-time", "0.0166667"],
                       capture + ".log", dict(os.environ, XDG_DATA_HOME=documents, XDG_CONFIG_HOME=config))
            with open(capture + ".log", errors="replace") as log:
                text = log.read()
            if "No screen to" in text:
                raise Failure(f"a screen of the language road has no prefab:\n{text[-3000:]}")
            if "Popup list:" in text:
                raise Failure(f"the language list refused to open:\n{text[-3000:]}")
            captures[name] = capture
        frame = {k: os.path.join(captures["first"], f"frame_{v:06d}.png") for k, v in f.items()}
        # Picking the second language relabels the open screen and the page beside it, and
        # nothing else; the restarted game opens the options in it, exactly as they were.
        differ_only_in_labels(frame["options"], frame["chosen"], ["OptionsScreen", "HomePage"],
                              ["OptionsScreen/Title", "OptionsScreen/LanguageLabel", "OptionsScreen/DisconnectLabel",
                               "OptionsScreen/MusicLabel", "OptionsScreen/SoundLabel", "OptionsScreen/ThirdLabel"])
        same_frame(os.path.join(captures["again"], f"frame_{f['options']:06d}.png"), frame["chosen"],
                   "the options after the restart")
        # Each toggle keeps its own picture in both states: music's note greyed off and lit on again,
        # the third option's two notes lit once it is on (the 32-unit SVGs drawn 64 wide: a stem
        # at (13, 20) of the note, at (10, 14) of the two).
        lit, grey = (0xec, 0xf0, 0xf1), (0x7f, 0x8c, 0x8d)
        for offset, points in ((100, [(music, (13, 20), grey, "music's note, off"), (third, (10, 14), grey, "the third option, off")]),
                               (200, [(music, (13, 20), lit, "music's note, on again")]),
                               (300, [(music, (13, 20), lit, "music's note"), (third, (10, 14), lit, "the third option's notes, on")])):
            image = Image.open(os.path.join(captures["again"], f"frame_{f['options'] + offset:06d}.png")).convert("RGB")
            for (cx, cy), (u, v), want, what in points:
                point = (int(round(320 + cx + (u - 16) * 2)), int(round(240 - cy + (v - 16) * 2)))
                if not all(abs(p - q) <= 2 for p, q in zip(image.getpixel(point), want)):
                    raise Failure(f"language road: {what} at {point} is {image.getpixel(point)}, not {want}")
        for name in ("list", "chosen"):
            matches_golden(frame[name], f"language_road_{name}", language_key_pixels(name))
    finally:
        web.stop()
        game.stop()


# --- the store road: exchange, shop purchase, friend request, a pushed notice answered ------------
# 640 x 480, design (x, y) at (320 + x, 240 - y); the guest signs in through the chooser.
STORE_FRIEND_ID = "20417"
STORE_FRIENDS_X = 640 // 2  # the friends panel shown at the 640-wide root's right edge
STORE_REQUEST = 850  # the add panel's Send
STORE_NOTICE_TAP = 1050  # the pushed invitation slid in well before
STORE_FRAMES = (850, 1000, 1400, 1500, 1700)


def store_road_script():
    """Start and Guest; the friends screen, its Add, the typed id and Send (210); the pushed
    invitation's accept button; the friends screen closed; the shop; the unit cell priced in gems
    beyond the balance, Buy and the not-enough box's Confirm, which only closes the box (nothing
    sells gems and the day's daily reward is claimed), then the dialog's Close: the shop again; the
    shop closed, the exchange opened and closed; the shop, the friend slots cell and Buy (106)."""
    chooser, home, box = prefab_objects("LoginChooserScreen"), prefab_objects("HomePage"), prefab_objects("MessageBox")
    dialog, exchange, shop = prefab_objects("PurchaseDialog"), prefab_objects("ExchangeScreen"), prefab_objects("ShopScreen")
    friends, add = prefab_objects("FriendsScreen"), prefab_objects("AddFriendPanel")
    return (TITLE_TAP + tap_point(320, design_centre(chooser, "Guest"))
            + tap_point(700, design_centre(home, "Friends")) + tap_point(760, friends_point(friends, "Add"))
            + tap_point(800, design_centre(add, "Input")) + f"805 text {STORE_FRIEND_ID}\n810 text done\n"
            + tap_point(STORE_REQUEST, design_centre(add, "Send"))
            + tap_point(STORE_NOTICE_TAP, store_notice_accept()) + tap_point(1100, friends_point(friends, "Hide"))
            + tap_point(1160, design_centre(home, "Shop")) + tap_point(1220, store_cell(2))
            + tap_point(1280, design_centre(dialog, "Buy")) + tap_point(1340, box_button())
            + tap_point(1370, design_centre(dialog, "Close")) + tap_point(1430, design_centre(shop, "Close")) + tap_point(1460, design_centre(home, "Exchange"))
            + tap_point(1530, design_centre(exchange, "Close")) + tap_point(1560, design_centre(home, "Shop"))
            + tap_point(1620, store_cell(1)) + tap_point(1700, design_centre(dialog, "Buy")))


def friends_point(objects, name):
    x, y = design_centre(objects, name)
    return (x + STORE_FRIENDS_X, y)


def store_cell(index, prefab="ShopScreen", grid="Grid", cell="Cell"):
    """The design centre of a list cell: the grid's place plus its cell size by column and row,
    moved with the list as its scroll view's reset puts the cells' top-left corner at the clip
    region's."""
    objects = prefab_objects(prefab)
    x, y = design_centre(objects, grid)
    fields = objects[grid]["fields"]["Tarq.UIGrid"]
    per_line = fields.get("maxPerLine", 0) or 1 << 30
    sprite = objects[cell]["fields"]["Tarq.UISprite"]
    scroll = objects[grid]["parent"]
    sx, sy = design_centre(objects, scroll)
    clip = objects[scroll]["fields"]["Tarq.UIPanel"]["baseClipRegion"]
    dx = (sx + clip["x"] - clip["z"] / 2) - (x - sprite["width"] / 2)
    dy = (sy + clip["y"] + clip["w"] / 2) - (y + sprite["height"] / 2)
    return (x + dx + (index % per_line) * fields["cellWidth"], y + dy - (index // per_line) * fields["cellHeight"])


def store_notice_accept():
    """The pushed notice's accept button where the bar rests under the game root: 2 below the
    root's top edge (480 virtual pixels high), the bar's own height under it."""
    objects = prefab_objects("ServerNotice")
    bar = objects["Background"]["fields"]["Tarq.UISprite"]["height"]
    x, _ = design_centre(objects, "Accept")
    return (x, (480 - bar) // 2 + 2)


def sheet_colour(role):
    """The colour (0-255) of a patterns text that is a label colour markup ("[rrggbb]")."""
    text = loopback.game_content.pattern_texts(loopback.P.sheet)[role]
    return tuple(int(text[1 + i:3 + i], 16) for i in (0, 2, 4))


def ink_in(image, box, colour):
    """The ink pixels inside a design box (x, y, width, height about its centre) printed in a text
    colour (0-255): a glyph's pixel blends the colour over the box's ground (its commonest colour)
    by the glyph's cover, so its step from the ground points the way the colour's does (a cosine
    above 0.99), for any cover of at least a third."""
    from collections import Counter
    px = image.load()
    x, y, w, h = box
    left, top = design_point(image, x - w / 2, y + h / 2)
    right, bottom = design_point(image, x + w / 2, y - h / 2)
    cells = [px[i, j] for i in range(left, right) for j in range(top, bottom)]
    ground = Counter(cells).most_common(1)[0][0]
    want = [c - g for c, g in zip(colour, ground)]
    reach = math.sqrt(sum(v * v for v in want))

    def printed(pixel):
        step = [p - g for p, g in zip(pixel, ground)]
        length = math.sqrt(sum(v * v for v in step))
        return length >= reach / 3 and sum(a * b for a, b in zip(step, want)) > 0.99 * length * reach
    return sum(1 for pixel in cells if printed(pixel))


def shop_reach_pixels(coins, gems, capacity):
    """The shop of a player with these balances and friend capacity: each cell's price printed in
    the sheet's out-of-reach colour exactly when the Shop table's price (in its currency: gems when
    it has a gem price; the friend slots' grows with the capacity) is above the balance, else in
    white; its background beside the cells."""
    items = [row for row in sheet_rows("Shop") if row["category"] == 1]
    red, white = sheet_colour("out_of_reach_colour"), (255, 255, 255)
    fills = fill_checks([(-250, -180, "panel", "the shop's background")])

    cell = design_centre(prefab_objects("ShopScreen"), "Cell")

    def check(image, name):
        fills(image, name)
        for i, row in enumerate(items):
            cx, cy = store_cell(i)
            bx, by, bw, bh = label_box("ShopScreen", "CellPrice", cx - cell[0], cy - cell[1])
            price, balance = (row["gemPrice"], gems) if row["gemPrice"] > 0 else (row["coinPrice"], coins)
            if row["kind"] == "friend_slots":
                price = (capacity + 10) // row["amount"] * row["coinPrice"]
            out = price > balance
            inked = {what: ink_in(image, (bx, by, bw, bh), colour) for what, colour in (("out", red), ("in", white))}
            if inked["out" if out else "in"] < 10 or inked["in" if out else "out"] > 0:
                raise Failure(f"{name}: the {row['kind']} cell's price (of {price}, balance {balance}) is inked {inked}, "
                              f"not {'out of reach' if out else 'in reach'}")
    return check


def store_key_pixels(frame):
    """Worked from the prefabs' and the SVGs' numbers: each screen's background panel away from its
    widgets; the exchange offers' icons (exchange_3 to exchange_5: the ground of each icon's SVG
    inside its corner, 16 design pixels in on the 48-pixel icon, away from the coins); the
    purchase dialog's Buy button and the shop's rename icon beside it; the add-friend panel's selected id tab; the notice's bar with its
    accept button over the friends screen."""
    if frame == 1400:
        return shop_reach_pixels(500, 20, 20)  # the scenario's player
    if frame == 1500:
        objects = prefab_objects("ExchangeScreen")
        ix, iy = design_centre(objects, "OfferIcon")
        points = [(-250, -180, "panel", "the exchange screen's background"), (250, -180, "panel", "the exchange screen's background")]
        for i in range(3):
            cx, cy = store_cell(i, "ExchangeScreen", "List", "Offer")
            points.append((cx + ix - 16, cy + iy + 16, f"exchange_{3 + i}", f"offer {i}'s icon"))
        fills = fill_checks(points)

        def exchange(image, name):
            # What an offer gives is printed no smaller than what it costs: the ink rows of the
            # amount's last glyph span at least those of the price's (both texts end in a digit,
            # which has no descender: "gems 10"'s g reaches below the line, "x500" nothing).
            fills(image, name)
            px = image.load()
            cx, cy = store_cell(0, "ExchangeScreen", "List", "Offer")

            def ink_rows(label):
                lx, ly = design_centre(objects, label)
                box = objects[label]["fields"]["Tarq.UILabel"]
                ys = range(int(cy + ly - box["height"] / 2), int(cy + ly + box["height"] / 2))
                columns = [dx for dx in range(-box["width"] // 2, box["width"] // 2)
                           if any(min(px[design_point(image, cx + lx + dx, y)]) > 150 for y in ys)]
                if not columns:
                    return 0
                # The last glyph: the ink columns within 0.4 of the font's size of the last one.
                last = [dx for dx in columns if dx > columns[-1] - 0.4 * box["fontSize"]]
                rows = [y for y in ys if any(min(px[design_point(image, cx + lx + dx, y)]) > 150 for dx in last)]
                return max(rows) - min(rows) + 1 if rows else 0
            amount, price = ink_rows("OfferDescription"), ink_rows("OfferPrice")
            if amount < price or not price:
                raise Failure(f"{name}: offer 0's amount's ink spans {amount} rows, its price's {price}")
        return exchange
    if frame == 1700:
        objects = prefab_objects("PurchaseDialog")
        x, y = design_centre(objects, "Buy")
        width = objects["Buy"]["fields"]["Tarq.UISprite"]["width"]
        # The shop's first cell, the rename, shows its table row's icon (the ticket: its body's
        # fill at (25, 11) of the 32-pixel SVG drawn 48 wide), not a bare button.
        shop = next(t for t in loopback.P.sheet["tables"]["tables"] if t["name"] == "Shop")
        icon = next(r[[c["name"] for c in shop["columns"]].index("icon")] for r in shop["rows"] if r[1] == "rename")
        cx, cy = store_cell(0)
        ox, oy = prefab_objects("ShopScreen")["CellIcon"]["position"]
        return fill_checks([(-170, 105, "panel", "the dialog's background"), (170, -105, "panel", "the dialog's background"),
                            (x - 0.4 * width, y, "button", "the Buy button"), (x + 0.4 * width, y, "button", "the Buy button"),
                            (-250, -180, "panel", "the shop's background beside the dialog"),
                            (cx + ox + (25 - 16) * 1.5, cy + oy + (16 - 11) * 1.5, icon, "the rename's icon")])
    if frame == 850:
        objects = prefab_objects("AddFriendPanel")
        points = [(-170, -95, "panel", "the panel's background"), (170, -95, "panel", "the panel's background")]
        for tab, role in (("IdTab", "tab_selected"), ("NameTab", "tab_unselected")):
            x, y = design_centre(objects, tab)
            width = objects[tab]["fields"]["Tarq.UISprite"]["width"]
            points += [(x - 0.4 * width, y, sprite_format(role), f"the {tab}"), (x + 0.4 * width, y, sprite_format(role), f"the {tab}")]
        return fill_checks(points)
    objects = prefab_objects("ServerNotice")
    ax, ay = store_notice_accept()
    aw = objects["Accept"]["fields"]["Tarq.UISprite"]["width"]
    friends = prefab_objects("FriendsScreen")
    ex, ey = design_centre(friends, "Edit")
    ex += STORE_FRIENDS_X
    ew = friends["Edit"]["fields"]["Tarq.UISprite"]["width"]
    # The pushed request is pending on the panel: its row first, the online friend's Gift below it.
    gx, gy = friends_row_button("RowSecond", 1)
    gw = friends["RowSecond"]["fields"]["Tarq.UISprite"]["width"]
    return fill_checks([(-250, ay + 30, "panel", "the notice's bar"), (ax - 0.4 * aw, ay, "button", "the notice's accept button"),
                        (ax + 0.4 * aw, ay, "button", "the notice's accept button"),
                        (gx - 0.3 * gw, gy, "button", "the online friend's Gift in the second row, under the pending request"),
                        (ex - 0.4 * ew, ey, sprite_format("edit_off"), "the friends screen's Edit button out of edit mode"),
                        # A press of Edit works: it looks as every button a press works on does.
                        (ex + 0.4 * ew, ey, "button", "the friends screen's Edit button, pressable"),
                        (-250, -150, "panel", "the home page's background left of the friends panel")])


def store(scratch, player, maker, data, sheet):
    """From the title through the chooser's Guest to home (a named player with today's daily
    claim): the exchange screen with its three offers; the shop's friend slots bought (106 with
    currency A, answered with the enlarged list); the friends screen's add panel sends the typed id
    (210); once the server's answer to it went out the server pushes a friend invitation (310),
    which the friends screen lists first as pending and whose accept button sends 211 with its id.
    The frames match their goldens."""
    game, web, configuration_url = game_and_web_peers(scratch, "store_road.json")
    try:
        p = loopback.P
        app = login_data(scratch, maker, data, sheet, configuration_url)
        profile = english_profile(scratch)
        script = os.path.join(scratch, "road.txt")
        with open(script, "w") as f:
            f.write(store_road_script())
        documents, config = os.path.join(scratch, "documents"), os.path.join(scratch, "config")
        os.makedirs(documents)
        os.makedirs(config)
        capture = os.path.join(scratch, "road")
        run_player(player, ["--frames", "1800", "--data", app, "--device-profile", profile, "--input", script,
                            "--capture", capture, "--capture-every", "50", "--frame-time", "0.0166667"],
                   capture + ".log", dict(os.environ, XDG_DATA_HOME=documents, XDG_CONFIG_HOME=config))
        with open(capture + ".log", errors="replace") as f:
            log = f.read()
        request = p.game_client_types["request_friend"]
        lines = game.lines()

        def got(kind):
            return [line["got"] for line in lines if line.get("got", {}).get(p.envelope["type"]) == kind]
        # The peer pushes the invitation itself, once its answer to the request went out.
        order = [("request" if line.get("got", {}).get(p.envelope["type"]) == request else "pushed")
                 for line in lines if line.get("got", {}).get(p.envelope["type"]) == request or line.get("answered") == request]
        if order != ["request", "pushed"]:
            raise Failure(f"the friend request and the pushed invitation came in the order {order}:\n{log[-3000:]}")
        if "No screen to" in log:
            raise Failure(f"a screen of the road has no prefab:\n{log[-3000:]}")
        data_key = p.envelope["data"]
        purchases = [g.get(data_key) for g in got(p.game_client_types["purchase_item"])]
        currency = loopback.game_content.pattern_texts(p.sheet)["reward_coins_key"]
        if purchases != [{currency: 2}]:
            raise Failure(f"the game server got the purchases {purchases}, not one of item 2 for currency A:\n{log[-3000:]}")
        requests = [g.get(data_key) for g in got(request)]
        if len(requests) != 1 or STORE_FRIEND_ID not in json.dumps(requests[0]):
            raise Failure(f"the game server got the friend requests {requests}, not one for {STORE_FRIEND_ID}:\n{log[-3000:]}")
        accepted = [g.get(data_key) for g in got(p.game_client_types["accept_friend"])]
        if accepted != ["n310"]:
            raise Failure(f"the game server got the acceptances {accepted}, not the pushed invitation's n310:\n{log[-3000:]}")
        for frame in STORE_FRAMES:
            name = f"frame_{frame:06d}.png"
            matches_golden(os.path.join(capture, name), f"store_road_frame_{frame:06d}", store_key_pixels(frame))
    finally:
        web.stop()
        game.stop()
    room_invitation(os.path.join(scratch, "invitation"), player, maker, data, sheet)


# --- a friend request refused by its wait --------------------------------------------------------

FRIEND_WAIT_FRAME = 1000  # the refusal's box, its answer in well before


def friend_wait_key_pixels(image, name):
    """The refusal's box over the friends screen: its confirm button's fill at both ends and its
    text's light ink."""
    box = prefab_objects("MessageBox")
    cx, cy = box_button()
    cw = box["Confirm"]["fields"]["Tarq.UISprite"]["width"]
    pair_expect(image, name, [(cx - 0.42 * cw, cy, svg_fill("button"), "the box's confirm button"),
                              (cx + 0.42 * cw, cy, svg_fill("button"), "the box's confirm button")])
    tx, ty = design_centre(box, "Text")
    px = image.load()
    if sum(min(px[design_point(image, tx + dx, ty + dy)]) > 150 for dx in range(-150, 150) for dy in range(-12, 13)) < 60:
        raise Failure(f"{name}: the refusal's box shows no text")


def friend_wait_script(chinese):
    """Start and Guest (at the chooser's place of the language); the friends screen, its Add, the
    typed id and Send (210), which the server refuses with its wait."""
    home, friends, add = prefab_objects("HomePage"), prefab_objects("FriendsScreen"), prefab_objects("AddFriendPanel")
    return (TITLE_TAP + tap_point(320, chooser_places(chinese)["Guest"])
            + tap_point(700, design_centre(home, "Friends")) + tap_point(760, friends_point(friends, "Add"))
            + tap_point(800, design_centre(add, "Input")) + f"805 text {STORE_FRIEND_ID}\n810 text done\n"
            + tap_point(850, design_centre(add, "Send")))


def friend_wait(scratch, player, maker, data, sheet):
    """A friend request past the minute's (scenario friend_wait.json) is refused with the wait its
    key says: in English and in Chinese the box shows the refusal's text with the wait filled in,
    its confirm button and its text's ink over the home page."""
    for language in ("en", "zh-Hans"):
        folder = os.path.join(scratch, language)
        os.makedirs(folder)
        game, web, configuration_url = game_and_web_peers(folder, "friend_wait.json")
        try:
            p = loopback.P
            app = login_data(folder, maker, data, sheet, configuration_url)
            profile = language_profile(folder, language)
            script = os.path.join(folder, "road.txt")
            with open(script, "w") as f:
                f.write(friend_wait_script(language != "en"))
            documents, config = os.path.join(folder, "documents"), os.path.join(folder, "config")
            os.makedirs(documents)
            os.makedirs(config)
            capture = os.path.join(folder, "road")
            run_player(player, ["--frames", str(FRIEND_WAIT_FRAME + 1), "--data", app, "--device-profile", profile,
                                "--input", script, "--capture", capture, "--capture-every", "50", "--frame-time", "0.0166667",
                                "--await-answers"],
                       capture + ".log", dict(os.environ, XDG_DATA_HOME=documents, XDG_CONFIG_HOME=config))
            with open(capture + ".log", errors="replace") as f:
                log = f.read()
            request = p.game_client_types["request_friend"]
            asked = [line["got"] for line in game.lines() if line.get("got", {}).get(p.envelope["type"]) == request]
            if len(asked) != 1:
                raise Failure(f"{language}: the game server got the friend requests {asked}, not one:\n{log[-3000:]}")
            # The box's text against its golden (the refusal's text with its wait filled in, where
            # the bare key would stand were the wait not filled), the rest of the frame left out.
            frame = os.path.join(capture, f"frame_{FRIEND_WAIT_FRAME:06d}.png")
            image = Image.open(frame).convert("RGB")
            tx, ty = design_centre(prefab_objects("MessageBox"), "Text")
            left, top = design_point(image, tx - 230, ty + 40)
            right, bottom = design_point(image, tx + 230, ty - 40)
            matches_golden(frame, f"friend_wait_frame_{FRIEND_WAIT_FRAME:06d}_{language}", friend_wait_key_pixels,
                           lambda x, y: not (left <= x < right and top <= y < bottom))
        finally:
            web.stop()
            game.stop()


# --- a room invitation accepted from the home page ------------------------------------------------

INVITATION_FRAME = 400  # the main page's notice over the search that began after the invitation


def invitation_key_pixels(image, name):
    """Worked from the prefabs' numbers: the main page's fixed notice (the message box, its own
    panel over every screen's) over the search screen that opened after it: the box's panel
    where the search shows its first seat's portrait, its confirm button's fill at both ends, and
    its text's light ink."""
    box, search = prefab_objects("MessageBox"), prefab_objects("MatchmakingScreen")
    sx, sy = design_centre(search, "Seat0")
    cx, cy = box_button()  # the main page's notice only informs
    cw = box["Confirm"]["fields"]["Tarq.UISprite"]["width"]
    pair_expect(image, name, [(sx, sy, svg_fill("panel"), "the notice's panel over the search's first seat"),
                              (cx - 0.42 * cw, cy, svg_fill("button"), "the notice's confirm button"),
                              (cx + 0.42 * cw, cy, svg_fill("button"), "the notice's confirm button")])
    tx, ty = design_centre(box, "Text")
    px = image.load()
    if sum(min(px[design_point(image, tx + dx, ty + dy)]) > 150 for dx in range(-100, 100) for dy in range(-10, 11)) < 30:
        raise Failure(f"{name}: the notice shows no text")


def room_invitation(scratch, player, maker, data, sheet):
    """A room invitation (a kind 2 notice, scenario room_invitation.json) accepted from the home
    page: its 124 answered, the main page comes with its fixed notice, and the search the server
    then begins opens beneath the notice, which stays on top."""
    os.makedirs(scratch, exist_ok=True)
    game, web, url = game_and_web_peers(scratch, "room_invitation.json")
    try:
        app = title_data(scratch, maker, data, sheet, url)
        script = os.path.join(scratch, "road.txt")
        with open(script, "w") as f:
            f.write(TITLE_TAP + design_tap(300, *store_notice_accept()))
        documents = os.path.join(scratch, "documents")
        os.makedirs(documents)
        capture = os.path.join(scratch, "road")
        config = capture + ".log.config"
        guide_key = next(k["key"] for k in loopback.P.sheet["preferences"]["keys"] if k["role"] == "guide_done")
        lay_preferences(app, config, {guide_key.replace("{}", "N1", 1).replace("{}", str(g), 1): 1 for g in (1001, 1002, 1003, 1101, 1102)})
        run_player(player, ["--frames", str(INVITATION_FRAME), "--frame-time", "0.02", "--data", app, "--device-profile",
                            english_profile(scratch), "--input", script, "--capture", capture, "--capture-every", "100"],
                   capture + ".log", dict(os.environ, XDG_DATA_HOME=documents, XDG_CONFIG_HOME=config))
        answered = [line.get("got", {}).get("type") for line in game.lines() if line.get("got", {}).get("type") == 124]
        if answered != [124]:
            with open(capture + ".log", errors="replace") as f:
                raise Failure(f"the invitation's accept sent {answered}, not one 124:\n{f.read()[-3000:]}")
        matches_golden(os.path.join(capture, f"frame_{INVITATION_FRAME:06d}.png"), f"invitation_frame_{INVITATION_FRAME:06d}",
                       invitation_key_pixels)
    finally:
        web.stop()
        game.stop()

# --- the share screen: the home page's gift, share screen, copy, save and claim -------------------
# 640 x 480, design (x, y) at (320 + x, 240 - y); taps end two frames after they begin. Save's box
# (which names the picture's file) is up at QR_SAVED_BOX, its OK tapped at QR_SAVED_OK.
QR_SAVED_BOX, QR_SAVED_OK = 1035, 1050
QR_ROAD = TITLE_TAP + "".join(f"{frame} touch 1 began {320 + x:g} {240 - y:g}\n{frame + 2} touch 1 ended {320 + x:g} {240 - y:g}\n"
                              for frame, (x, y) in ((700, design_centre(prefab_objects("HomePage"), "Gift")),)) + \
    "900 touch 1 began 540 280\n902 touch 1 ended 540 280\n" \
    "1000 touch 1 began 400 340\n1002 touch 1 ended 400 340\n" \
    + "".join(f"{frame} touch 1 began {320 + x:g} {240 - y:g}\n{frame + 2} touch 1 ended {320 + x:g} {240 - y:g}\n"
              for frame, (x, y) in ((QR_SAVED_OK, box_button()),)) + \
    "1100 touch 1 began 540 340\n1102 touch 1 ended 540 340\n"
QR_FRAMES = (885, 945, 1200)
QR_LOGO = 64  # the sheet's logo size (sprites.json textures)


def qr_key_pixels(image, name):
    """The picture's widget (256 x 256 at the prefab's position) shows the logo's 64 x 64 pixels at
    texture pixels 96..159 in both directions, inside white texture pixels 92..95 and 160..163;
    texture rows run bottom up. The logo SVG: a blue square, a yellow disc of radius 20 at its
    centre above the red V that starts at y 22."""
    objects = prefab_objects("QrShareScreen")
    width, height = image.size
    cx, cy = design_centre(objects, "QrCode")
    size = objects["QrCode"]["fields"]["Tarq.UITexture"]["width"]
    left, top = int(round(width / 2 + cx - size / 2)), int(round(height / 2 - cy - size / 2))
    px = image.load()

    def texel(tx, ty):  # texture pixel (x, y from the bottom) on screen
        return left + tx, top + (size - 1 - ty)

    def expect(point, colour, what):
        if not all(abs(p - q) <= 1 for p, q in zip(px[point], colour)):
            raise Failure(f"{name}: {what} at {point} is {px[point]}, not {colour}")
    low = (size - QR_LOGO) // 2
    high = low + QR_LOGO - 1
    # Logo pixel (lx, ly) of the SVG (rows from the top) is texture pixel (low + lx, high - ly).
    # The player's frame shows the picture's edges between colours softened over two pixels, so
    # only texels two or more from such an edge keep their colour exactly: the frame's middle two.
    for lx, ly, colour, what in ((2, 2, (0, 0, 255), "the logo's blue corner"), (61, 61, (0, 0, 255), "the logo's blue corner"),
                                 (18, 32, (255, 255, 0), "the logo's yellow disc"), (46, 32, (255, 255, 0), "the logo's yellow disc")):
        expect(texel(low + lx, high - ly), colour, what)
    for a in (low - 3, low - 2, high + 2, high + 3):
        for b in (low - 3, low + 10, high - 10, high + 3):
            expect(texel(a, b), (255, 255, 255), "the logo's white frame")
            expect(texel(b, a), (255, 255, 255), "the logo's white frame")


def qr_reads(reader, frame, text):
    out = subprocess.run([reader, frame], capture_output=True, text=True, timeout=60)
    if out.returncode != 0:
        raise Failure(f"no QR code reads in {frame}: {out.stderr}")
    got, corners = out.stdout.split("\n")[0], [int(v) for v in out.stdout.split("\n")[1].split()]
    if got != text:
        raise Failure(f"the QR code in {frame} reads {got!r}, not {text!r}")
    (tlx, tly), (trx, try_), (blx, bly) = corners[0:2], corners[2:4], corners[4:6]
    if not (trx > tlx and bly > tly):
        raise Failure(f"the QR code in {frame} reads mirrored or turned: corners {corners}")


def qr(scratch, player, maker, data, sheet, reader):
    """The share screen from the home page's gift: copy, save and claim, against the loopback game
    server."""
    loopback.CERTS[scratch] = loopback.make_certificates(scratch)
    game = loopback.PeerProcess(scratch, "ws_peer.py", "game", "qr_share.json", ["--role", "game", "--limit", str(PEER_LIMIT)])
    web = loopback.PeerProcess(scratch, "web_api_peer.py", "web", "web_api.json",
                               ["--game-url", f"wss://127.0.0.1:{game.port}/game", "--limit", str(PEER_LIMIT)])
    with open(os.path.join(HERE, "..", "peers", "scenarios", "qr_share.json"), encoding="utf-8") as f:
        invitation = json.load(f)["records"]["player_record"]["share_text"]
    try:
        path = loopback.urllib.parse.urlsplit(loopback.P.web["configuration_url"]).path
        app = title_data(scratch, maker, data, sheet, f"https://127.0.0.1:{web.port}{path}")
        profile = os.path.join(scratch, "profile.json")
        with open(profile, "w") as f:
            json.dump({"model": "iPhone8,1", "languages": ["en"], "trustedCertificates": "ca.pem"}, f)
        script = os.path.join(scratch, "road.txt")
        with open(script, "w") as f:
            f.write(QR_ROAD)
        documents = os.path.join(scratch, "documents")
        os.makedirs(documents)
        capture = os.path.join(scratch, "road")
        run_player(player, ["--frames", str(QR_FRAMES[-1]), "--data", app, "--device-profile", profile, "--input", script,
                            "--capture", capture, "--capture-every", "15", "--frame-time", "0.0166667"],
                   capture + ".log", dict(os.environ, XDG_DATA_HOME=documents))
        with open(capture + ".log", errors="replace") as f:
            log = f.read()
        if "No screen to" in log:
            raise Failure(f"a screen of the road has no prefab:\n{log[-3000:]}")
        claims = [line["got"] for line in game.lines() if line.get("got", {}).get("type") == 148]
        if len(claims) != 1 or loopback.P.envelope["data"] in claims[0]:
            raise Failure(f"the game server got the claims {claims}:\n{log[-3000:]}")
        for frame in QR_FRAMES:
            name = f"frame_{frame:06d}.png"
            qr_reads(reader, os.path.join(capture, name), invitation)
            matches_golden(os.path.join(capture, name), f"qr_road_frame_{frame:06d}", qr_key_pixels)
        # Save kept the picture as a file under the game's documents, and its box said so (its
        # OK then let the claim through).
        saved = os.path.join(documents, "velto", "Photos", "photo-1.png")
        if not os.path.exists(saved):
            raise Failure(f"Save kept no picture at {saved}: {os.listdir(documents)}")
        qr_reads(reader, saved, invitation)
        box_shown(Image.open(os.path.join(capture, f"frame_{QR_SAVED_BOX:06d}.png")).convert("RGB"), "after Save")
    finally:
        web.stop()
        game.stop()


# --- the unit collection: from the title to the home page's collection, both tabs -----------------

# Taps at design (x, y) on the 640 x 480 frame: touch position (320 + x, 240 - y).
def design_tap(frame, x, y):
    tx, ty = int(round(320 + x)), int(round(240 - y))
    return f"{frame} touch 1 began {tx} {ty}\n{frame + 2} touch 1 ended {tx} {ty}\n"


def collection_layout():
    """The collection as its prefab places it: the content's offset, the template card's row start,
    a row's height per tab, the detail panel's place and buttons, and the home page's tab buttons."""
    screen = prefab_objects("UnitCollectionScreen")
    home = prefab_objects("HomePage")
    content_x = screen["Content"]["position"][0]
    header_y = screen["TopHeader"]["position"][1]
    panel_x = screen["Detail"]["fields"]["Tarq.TweenPosition"]["to"]["x"]

    def card(column, row_top, row_height, row):
        # Rows of five 110 apart from x -437.4; the first row's centre half a row below 130.
        return (content_x - 437.4 + 110 * column, 130 - row_height * 0.5 - row_height * row)

    def panel_point(name):
        x, y = screen[name]["position"]
        return (panel_x + x, y)
    return {"content_x": content_x, "header_y": header_y, "card": card, "panel": panel_point, "panel_x": panel_x,
            "team_tab": design_centre(home, "TeamTab"), "leader_tab": design_centre(home, "LeaderTab"),
            "screen": screen}


def collection_road():
    """Start; the home page's team tab opens the collection; reserve unit 8 (the reserve's first
    card, two rows and a header below the squad's first row) and Use enter swap mode; squad card
    1 takes it in (147); the panel and the collection close; the leader tab; leader 1001 and its
    set-leader button (107), then its upgrade (108). The run's clock moves 0.02 s a frame, so the
    widgets' real-time springs land on the same pixels in every run."""
    lay = collection_layout()
    card = lay["card"]
    # The squad of eight fills a row and a half (105 apart); the reserve's first row is 45 below
    # its header, which sits half a row under the squad's closed last row.
    reserve_y = 130 - 52.5 - 105 * 2 + 52.5 - 45 - 52.5
    # The home page is up well before the first tap, however slowly the sign-in goes.
    script = TITLE_TAP
    script += design_tap(600, *lay["team_tab"])
    script += design_tap(670, card(0, 130, 105, 0)[0], reserve_y)
    script += design_tap(730, *lay["panel"]("ChooseButton"))
    script += design_tap(790, *card(1, 130, 105, 0))
    script += design_tap(910, *lay["panel"]("DetailClose"))
    # The collection covers the home page and takes its taps: it closes before the leader tab.
    script += design_tap(940, *design_centre(lay["screen"], "Close"))
    script += design_tap(970, *lay["leader_tab"])
    script += design_tap(1030, *card(0, 130, 120, 0))
    script += design_tap(1090, *lay["panel"]("ChooseButton"))
    script += design_tap(1150, *lay["panel"]("CoinsButton"))
    return script


COLLECTION_FRAMES = (850, 1300)


def collection_key_pixels_of(frame):
    """Worked from the prefab's and the layout rule's numbers: each named card's frame edge where
    the row rule puts it (its border 2 px inside the edge, the panel fill 12 px inside and in the
    14 px gap outside); at frame 850 (the squad tab after the swap, whose unit's panel closed) the
    squad's cards whole where the panel stood; at frame 1300 (the leader tab) the detail panel's
    left edge at its tween's end, the marker's edge 65 from the
    current leader's centre, that leader's card in its framed picture (the body's colour at its
    waist), the upgrade button's fill beside its label, the panel's fill where the set-leader
    button was and the upgrade's line (what it spent and gained) on the notice label."""
    def check(image, name):
        lay = collection_layout()
        width, height = image.size
        px = image.load()
        screen = lay["screen"]
        fill = svg_fill("panel")
        half = screen["CardFrame"]["fields"]["Tarq.UISprite"]["width"] / 2
        button_width = screen["ChooseButton"]["fields"]["Tarq.UISprite"]["width"]
        panel_left = lay["panel_x"] - screen["DetailBackground"]["fields"]["Tarq.UISprite"]["width"] / 2

        def at(x, y):
            return px[int(round(width / 2 + x)), int(round(height / 2 - y))]

        def same(colour, want):
            return all(abs(p - q) <= 2 for p, q in zip(colour, want))

        def expect(x, y, want, what):
            if not same(at(x, y), want):
                raise Failure(f"{name}: {what} at design ({x}, {y}) is {at(x, y)}, not {want}")

        def edge(x, y, what, outside=5):
            # A sprite's left edge at x: its border just inside, the fill further in and outside
            # (the marker's edge lies 1 px from the shading inside the collection's own border).
            if same(at(x + 2, y), fill):
                raise Failure(f"{name}: no border of {what} at design ({x + 2}, {y}): {at(x + 2, y)}")
            expect(x + 12, y, fill, f"the fill inside {what}")
            expect(x - outside, y, fill, f"the fill outside {what}")
        if frame == 850:
            card = lambda column, y: (lay["card"](column, 130, 105, 0)[0], y)
            # Squad rows at 77.5 and -27.5; the reserve's row two rows and a header further down.
            # The swap closed the unit's panel: the squad's right-hand cards are whole, none under it.
            for column, y, what in ((0, 77.5, "squad card 0"), (1, 77.5, "squad card 1 (the swapped-in unit)"),
                                    (2, 77.5, "squad card 2, no panel over it"), (4, 77.5, "squad card 4, no panel over it"),
                                    (0, -27.5, "squad card 5"), (1, -27.5, "squad card 6"), (0, -177.5, "reserve card 1"),
                                    (1, -177.5, "reserve card 9")):
                x, y = card(column, y)
                edge(x - half, y, what)
            # The squad's first two cards show their units' pictures (the deck the scenario's 147
            # answer leaves): the body colour at the waist, (16, 20) of the 32-pixel body drawn
            # over the icon's height.
            with open(os.path.join(HERE, "..", "peers", "scenarios", "collection_road.json")) as f:
                deck = json.load(f)["answers"]["147"]["records"]["player_record"]["deck"]
            colours = {lib["unit"]: lib["colour"] for a in loopback.P.sheet["sprites"]["atlases"] for lib in a.get("libraries", []) if "unit" in lib}
            icon = screen["CardIcon"]
            icon_height = icon["fields"]["Tarq.UISprite"]["height"]
            for column in (0, 1):
                x, y = card(column, 77.5)
                waist = y + icon["position"][1] + icon_height / 2 - 20 / 32 * icon_height
                unit = deck[column]
                expect(x, waist, tuple(int(colours[unit][k:k + 2], 16) for k in (1, 3, 5)), f"squad card {column}'s picture of unit {unit}")
        else:
            x, y = lay["card"](0, 130, 120, 0)
            edge(x - 65, y, "the current leader's marker", outside=1)
            # The current leader (the King, the unit table's first leader) in its framed picture:
            # the body, drawn from (4, 4) of the 48-pixel sprite at 1.25 times, in its colour at
            # the waist, (24, 29) of the sprite over the card's frame.
            king = next(lib["colour"] for a in loopback.P.sheet["sprites"]["atlases"] for lib in a.get("libraries", []) if lib.get("unit") == 1001)
            side = 2 * half
            expect(x, y + half - 29 / 48 * side, tuple(int(king[k:k + 2], 16) for k in (1, 3, 5)), "the current leader's framed picture")
            bx, by = lay["panel"]("CoinsButton")
            for dx in (-0.45, 0.45):
                expect(bx + dx * button_width, by, svg_fill("button"), "the upgrade button")
            ax, ay = lay["panel"]("ChooseButton")
            expect(ax, ay, fill, "the panel without the set-leader button")
            # The upgrade's line of what it spent and gained, printed light across the notice label.
            nx, ny = lay["panel"]("Notice")
            notice = screen["Notice"]["fields"]["Tarq.UILabel"]
            lit = sum(1 for i in range(-notice["width"] // 2, notice["width"] // 2) for j in range(-notice["height"] // 2, notice["height"] // 2)
                      if min(at(nx + i, ny + j)) > 120)
            if lit < 100:
                raise Failure(f"{name}: the notice label shows no line of the upgrade ({lit} light pixels)")
            edge(panel_left, 0, "the detail panel")
    return check


NEW_ACCOUNT_FRAMES = {650: "squad", 850: "scrolled", 1000: "leaders", 1150: "chat", 1250: "chat_closed", 1400: "chat_closed",
                      1600: "main_notice", 1800: "squad", 1950: "leaders", 2100: "main_chat", 2150: "main_chat_closed",
                      2250: "home_again"}
NEW_ACCOUNT_RUN_FRAMES = 2300
NEW_ACCOUNT_GOLDENS = {"en": (650, 850, 1000, 1150), "zh-Hans": (650, 1000, 1150)}


def new_account_road():
    """A new account's collection and chat from the home page: the squad tab, the list dragged far
    up and let go (it springs back to its end, the Locked row in view), closed; the leader tab,
    closed; the chat drawer opened and closed by its own button, opened again and closed by
    Escape; then the home page's Start and the first mode, the search's Escape (its cancel, which
    the scenario answers with a closed room): the main page with its notice, which only informs
    (Escape presses its one button); the main page's Squad and Leaders entries open the
    collection's tabs and its Chat entry its chat drawer, each closed by Escape, and Escape on the
    main page goes home."""
    lay = collection_layout()
    home = prefab_objects("HomePage")
    x, top = lay["card"](0, 130, 105, 0)[0], -150
    script = TITLE_TAP + design_tap(600, *lay["team_tab"])
    script += f"700 touch 1 began {320 + x:g} {240 - top:g}\n"
    script += "".join(f"{700 + i} touch 1 moved {320 + x:g} {240 - top - 50 * i:g}\n" for i in range(1, 11))
    script += f"711 touch 1 ended {320 + x:g} {240 - top - 500:g}\n"
    close = design_centre(lay["screen"], "Close")
    script += design_tap(900, *close) + design_tap(950, *lay["leader_tab"]) + design_tap(1030, *close)
    script += design_tap(1100, *design_centre(home, "Menu")) + design_tap(1200, *design_centre(home, "SideClose"))
    script += design_tap(1260, *design_centre(home, "Menu")) + "1330 window key escape\n"
    main = prefab_objects("MainPage")
    script += design_tap(1420, *design_centre(home, "Play"))
    script += design_tap(1480, *design_centre(prefab_objects("MatchModeMenu"), "Mode1")) + "1540 window key escape\n"
    script += "1630 window key escape\n"
    script += design_tap(1700, *design_centre(main, "TeamButton")) + "1810 window key escape\n"
    script += design_tap(1850, *design_centre(main, "LeaderButton")) + "1960 window key escape\n"
    script += design_tap(2000, *design_centre(main, "MenuButton")) + "2110 window key escape\n"
    script += "2160 window key escape\n"
    return script


def squad_tab_rows(squad, reserve, locked, row=105.0, header_y=160.0):
    """The squad tab's rows as the refresh lays them: the first row's centre half a row under 130,
    five cards a row, a section's incomplete last row closed, each header half a row under its
    section and the next row 45 and half a row under the header. The row centres of the squad,
    the reserve and the locked sections, and the content's height (from the top header, rounded
    up)."""
    y = 130 - row * 0.5
    sections = []
    for index, count in enumerate((squad, reserve, locked)):
        if index:
            y -= 45 + row * 0.5
        rows = []
        for k in range(count):
            if k % 5 == 0:
                rows.append(y)
            if k % 5 == 4:
                y -= row
        if (count + 1) % 5 != 1:
            y -= row
        sections.append(rows)
        if index < 2:
            y += row * 0.5
    return sections, math.ceil(header_y - y)


def new_account_key_pixels(frame, language="en"):
    """Worked from the sheet's numbers: the new account's squad (decks 'squad') in the first
    section, its other owned units (decks 'owned') in the reserve, the rest but the excluded unit
    locked; each card's frame edge where the row rule puts it and its unit's picture (the body's
    colour at its waist, halved on a locked card); dragged past its end the list springs back so
    that its content's bottom (the content size under the top header) rests on the clip's bottom;
    the leader tab's King (tables 'leaders' 'king', owned and current) framed and marked, the Queen
    locked; the chat drawer's input field and its own close button, and the home page's Friends
    button back in its place once the drawer closed; the main page's notice (one button, its
    text in the language), its chat drawer (its input field and close button over the Invite
    button) and that button once it closed; the home page's Start and Battle once Escape left the
    main page."""
    def check(image, name):
        lay = collection_layout()
        sheet = loopback.P.sheet
        decks = {d["role"]: d["units"] for d in sheet["decks"]["decks"]}
        squad, owned = decks["squad"], decks["owned"]
        table = next(t for t in sheet["tables"]["tables"] if t["name"] == "Units")
        cols = [c["name"] for c in table["columns"]]
        excluded = next(int(v) for k, v in next(t for t in sheet["tables"]["tables"] if t["name"] == "Tuning")["rows"]
                        if k == "excludedUnit")
        ordinary = [r[cols.index("id")] for r in table["rows"] if r[cols.index("placement")] == 0]
        reserve = [u for u in ordinary if u in owned and u not in squad]
        locked = [u for u in ordinary if u not in owned and u not in squad and u != excluded]
        colours = {lib["unit"]: lib["colour"] for a in sheet["sprites"]["atlases"] for lib in a.get("libraries", []) if "unit" in lib}
        screen = lay["screen"]
        fill = svg_fill("panel")
        half = screen["CardFrame"]["fields"]["Tarq.UISprite"]["width"] / 2
        icon = screen["CardIcon"]
        icon_height = icon["fields"]["Tarq.UISprite"]["height"]
        width, height = image.size
        px = image.load()

        def at(x, y):
            return px[int(round(width / 2 + x)), int(round(height / 2 - y))]

        def same(colour, want, slack=2):
            return all(abs(p - q) <= slack for p, q in zip(colour, want))

        def expect(x, y, want, what, slack=2):
            if not same(at(x, y), want, slack):
                raise Failure(f"{name}: {what} at design ({x}, {y}) is {at(x, y)}, not {want}")

        def rgb(unit, shade=1.0):
            return tuple(int(round(int(colours[unit][k:k + 2], 16) * shade)) for k in (1, 3, 5))

        def card(index, rows, section, unit, dy=0.0, shade=1.0):
            # A locked card's frame and picture are drawn at half their colour.
            x = lay["card"](index % 5, 130, 105, 0)[0]
            y = rows[index // 5] + dy
            inside = tuple(int(round(c * shade)) for c in fill)
            if same(at(x - half + 2, y), inside):
                raise Failure(f"{name}: no frame edge of {section} card {index} at design ({x - half + 2}, {y})")
            expect(x - half + 12, y, inside, f"the fill inside {section} card {index}")
            waist = y + icon["position"][1] + icon_height / 2 - 20 / 32 * icon_height
            expect(x, waist, rgb(unit, shade), f"{section} card {index}'s picture of unit {unit}", 3)

        def heading(band_top, above, what):
            # A section heading is whole and clear of what lies above its band (the last row's
            # card frames, the leader marker): its ink (the label's white) stands in the middle of
            # the 45 high band under the heading's place, below the lowest row of the thing above.
            left = lay["content_x"] + screen["ReserveHeader"]["position"][0] - 536 / 2
            rows = [y for y in range(int(round(height / 2 - band_top)), int(round(height / 2 - band_top + 45)))
                    if any(min(px[int(round(width / 2 + left)) + dx, y]) > 150 for dx in range(0, 60))]
            if not rows:
                raise Failure(f"{name}: no {what} heading in its band under design y {band_top}")
            middle = (rows[0] + rows[-1]) / 2 - (height / 2 - band_top)
            if abs(middle - 22.5) > 4 or rows[0] <= height / 2 - above + 1:
                raise Failure(f"{name}: the {what} heading's ink spans rows {rows[0]}..{rows[-1]}, not in the middle of its "
                              f"band from row {height / 2 - band_top:g} and clear of row {height / 2 - above:g} above it")

        kind = NEW_ACCOUNT_FRAMES[frame]
        (squad_rows, reserve_rows, locked_rows), content_height = squad_tab_rows(len(squad), len(reserve), len(locked))
        if kind == "squad":
            for i in (0, 4, len(squad) - 1):
                card(i, squad_rows, "squad", squad[i])
            for i in (0, 4):
                card(i, reserve_rows, "reserve", reserve[i])
            heading(squad_rows[-1] - 52.5, squad_rows[-1] - half, "Reserve")
        elif kind == "scrolled":
            clip = screen["Content"]["fields"]["Tarq.UIPanel"]["baseClipRegion"]
            dy = (clip["y"] - clip["w"] / 2) - (screen["TopHeader"]["position"][1] - content_height)
            for i in range(len(locked)):
                card(i, locked_rows, "locked", locked[i], dy, 0.5)
        elif kind == "leaders":
            king = next(l["id"] for l in sheet["tables"]["leaders"] if l["role"] == "king")
            queen = next(l["id"] for l in sheet["tables"]["leaders"] if l["role"] == "queen")
            x, y = lay["card"](0, 130, 120, 0)
            side = 2 * half
            if same(at(x - 65 + 2, y), fill):
                raise Failure(f"{name}: no marker around the current leader at design ({x - 63}, {y})")
            expect(x, y + half - 29 / 48 * side, rgb(king), "the King's framed picture, owned")
            # One owned leader: the Locked header half a row under its row, the Queen 45 and half a
            # row under that, greyed.
            queen_y = y - 120 + 60 - 45 - 60
            expect(x, queen_y + half - 29 / 48 * side, rgb(queen, 0.5), "the Queen's framed picture, locked", 3)
            heading(y - 60, y - 65, "Locked")
        elif kind == "main_notice":
            # The main page's notice only informs: its one button, its text.
            message_box_key_pixels(image, name)
            reads(image, name, "MessageBox", "Text", local_text("main_menu_notice", language))
        elif kind == "home_again":
            home = prefab_objects("HomePage")
            for button in ("Play", "Battle"):
                bx, by = design_centre(home, button)
                bw = home[button]["fields"]["Tarq.UISprite"]["width"]
                for d in (-0.4, 0.4):
                    expect(bx + d * bw, by, svg_fill("button"), f"the home page's {button} after Escape on the main page")
        else:
            # A page's chat drawer: its input field and close button, over the page's button it
            # covers; closed, that button in its place again.
            page, field, close, covered = (("MainPage", "MenuChatInput", "MenuClose", "ExchangeButton") if kind.startswith("main_")
                                           else ("HomePage", "SideChatInput", "SideClose", "Friends"))
            objects = prefab_objects(page)
            bx, by = design_centre(objects, covered)
            bw = objects[covered]["fields"]["Tarq.UISprite"]["width"]
            if kind in ("chat", "main_chat"):
                ix, iy = design_centre(objects, field)
                iw = objects[field]["fields"]["Tarq.UISprite"]["width"]
                expect(ix - iw / 2 + 10, iy, fill, f"the {page} chat's input field")
                cx, cy = design_centre(objects, close)
                expect(cx, cy - 9, svg_fill("close"), f"the {page} chat drawer's close button")
                expect(bx - 0.4 * bw, by, fill, f"the {page} chat drawer over its {covered} button")
            else:
                expect(bx - 0.4 * bw, by, svg_fill("button"), f"the {page} {covered} button once the drawer closed")
    return check


def new_account_collection(scratch, player, maker, data, sheet):
    """The new account's road (scenario collection_new_account.json, which holds the sheet's new
    account) in English and in Chinese; its frames against their goldens."""
    with open(os.path.join(HERE, "..", "peers", "scenarios", "collection_new_account.json")) as f:
        record = json.load(f)["records"]["player_record"]
    decks = {d["role"]: d["units"] for d in loopback.P.sheet["decks"]["decks"]}
    king = next(l["id"] for l in loopback.P.sheet["tables"]["leaders"] if l["role"] == "king")
    if (record["deck"] != decks["squad"] or sorted(int(u) for u in record["unit_map_b"]) != sorted(decks["owned"])
            or list(record["unit_map_a"]) != [str(king)] or record["progress_0"] != king):
        raise Failure("collection_new_account.json does not hold the sheet's new account")
    os.makedirs(scratch, exist_ok=True)
    game, web, url = game_and_web_peers(scratch, "collection_new_account.json")
    try:
        app = title_data(scratch, maker, data, sheet, url)
        guide_key = next(k["key"] for k in loopback.P.sheet["preferences"]["keys"] if k["role"] == "guide_done")
        script = os.path.join(scratch, "new-account.txt")
        with open(script, "w") as f:
            f.write(new_account_road())
        for language, frames in NEW_ACCOUNT_GOLDENS.items():
            profile = language_profile(scratch, language)
            documents = os.path.join(scratch, f"documents-{language}")
            os.makedirs(documents)
            capture = os.path.join(scratch, f"new-account-{language}")
            config = capture + ".log.config"
            # The guides are done: this road is the collection's own.
            lay_preferences(app, config, {guide_key.replace("{}", record["account_id"], 1).replace("{}", str(g), 1): 1
                                          for g in (1001, 1002, 1003, 1101, 1102)})
            run_player(player, ["--frames", str(NEW_ACCOUNT_RUN_FRAMES), "--frame-time", "0.02", "--random-seed", "7", "--data", app,
                                "--device-profile", profile, "--input", script, "--capture", capture, "--capture-every", "50"],
                       capture + ".log", dict(os.environ, XDG_DATA_HOME=documents, XDG_CONFIG_HOME=config))
            for frame in NEW_ACCOUNT_FRAMES:
                image = Image.open(os.path.join(capture, f"frame_{frame:06d}.png")).convert("RGB")
                new_account_key_pixels(frame, language)(image, f"{language} frame {frame}")
            for frame in frames:
                matches_golden(os.path.join(capture, f"frame_{frame:06d}.png"), f"new_account_frame_{frame:06d}_{language}",
                               new_account_key_pixels(frame))
    finally:
        web.stop()
        game.stop()


def collection(scratch, player, maker, data, sheet):
    """From the title to the home page's unit collection against the loopback game server: the
    squad tab, a reserve unit swapped into the squad (147), the leader tab, a leader made current
    (107) and upgraded (108); the frames at fixed frames match their goldens."""
    loopback.CERTS[scratch] = loopback.make_certificates(scratch)
    game = loopback.PeerProcess(scratch, "ws_peer.py", "game", "collection_road.json", ["--role", "game", "--limit", str(PEER_LIMIT)])
    web = loopback.PeerProcess(scratch, "web_api_peer.py", "web", "web_api.json",
                               ["--game-url", f"wss://127.0.0.1:{game.port}/game", "--limit", str(PEER_LIMIT)])
    try:
        path = loopback.urllib.parse.urlsplit(loopback.P.web["configuration_url"]).path
        app = title_data(scratch, maker, data, sheet, f"https://127.0.0.1:{web.port}{path}")
        profile = os.path.join(scratch, "profile.json")
        with open(profile, "w") as f:
            json.dump({"model": "iPhone8,1", "languages": ["en"], "trustedCertificates": "ca.pem"}, f)
        script = os.path.join(scratch, "collection.txt")
        with open(script, "w") as f:
            f.write(collection_road())
        documents = os.path.join(scratch, "documents")
        os.makedirs(documents)
        capture = os.path.join(scratch, "road")
        # The player's squad guide is done (its account's flag, as the game stores it): this road
        # is the collection's own, and the guides have theirs.
        config = capture + ".log.config"
        with open(os.path.join(HERE, "..", "peers", "scenarios", "collection_road.json")) as f:
            account = re.search(r'"account_id": "([^"]+)"', f.read()).group(1)
        guide_key = next(k["key"] for k in loopback.P.sheet["preferences"]["keys"] if k["role"] == "guide_done")
        lay_preferences(app, config, {guide_key.replace("{}", account, 1).replace("{}", "1102", 1): 1})
        run_player(player, ["--frames", "1300", "--frame-time", "0.02", "--random-seed", "7", "--data", app, "--device-profile", profile,
                            "--input", script, "--capture", capture, "--capture-every", "50"],
                   capture + ".log", dict(os.environ, XDG_DATA_HOME=documents, XDG_CONFIG_HOME=config))
        with open(capture + ".log", errors="replace") as f:
            log = f.read()
        sent = [(line["got"].get("type"), line["got"].get("data")) for line in game.lines()
                if line.get("got", {}).get("type") in (107, 108, 147)]
        if sent != [(147, {"1": 8}), (107, 1001), (108, 1001)]:
            raise Failure(f"the game server got {sent}:\n{log[-3000:]}")
        for frame in COLLECTION_FRAMES:
            matches_golden(os.path.join(capture, f"frame_{frame:06d}.png"), f"collection_frame_{frame:06d}", collection_key_pixels_of(frame))
    finally:
        web.stop()
        game.stop()
    new_account_collection(os.path.join(scratch, "new-account"), player, maker, data, sheet)


GALLERY_FRAMES = (60, 110, 160, 240)


def gallery_screen(x, y):
    """Design (x, y) on the 1136 x 640 frame: 640 / 480 screen pixels a design pixel."""
    return 568 + x * 4 / 3, 320 - y * 4 / 3


def gallery_tap(frame, x, y):
    sx, sy = (int(round(v)) for v in gallery_screen(x, y))
    return f"{frame} touch 1 began {sx} {sy}\n{frame + 2} touch 1 ended {sx} {sy}\n"


def gallery_script():
    import widget_gallery as g
    dialog = prefab_objects("TextInputDialog")
    input_x, input_y = (g.DIALOG[0] + design_centre(dialog, "DialogInput")[0], g.DIALOG[1] + design_centre(dialog, "DialogInput")[1])
    confirm = design_centre(dialog, "DialogConfirm")
    script = gallery_tap(30, g.TABS[0], g.TABS[1])  # the second tab (the bar's middle)
    script += gallery_tap(70, *g.OPEN_BUTTON)
    script += gallery_tap(120, *g.CLOSE_BUTTON)
    script += gallery_tap(170, input_x, input_y)
    script += "180 text Hero\n190 text done\n"
    script += gallery_tap(200, g.DIALOG[0] + confirm[0], g.DIALOG[1] + confirm[1])
    return script


def gallery_key_pixels_of(frame):
    """Worked from the gallery's and the prefabs' numbers: the camera's background left of the
    cell; the cell's coin icon; the taken seat's frame and portrait and the free seat's larger
    frame without one; the popup's background and its cards' icons; the selected tab (the middle one after the tap) with the selected
    sprite's fill above its label and the others the unselected one; the panel's fill at its
    tween's end once Open showed it (frame 110), the background there before (the panel starts
hidden) and after Close (160); the
    dialog's background fill left of its confirm button, and the input's text ink only after the
    typing (240)."""
    import widget_gallery as g

    def check(image, name):
        px = image.load()

        def at(x, y):
            sx, sy = gallery_screen(x, y)
            return px[int(round(sx)), int(round(sy))]

        def expect(x, y, want, what, tolerance=2):
            if not all(abs(p - q) <= tolerance for p, q in zip(at(x, y), want)):
                raise Failure(f"{name}: {what} at design ({x}, {y}) is {at(x, y)}, not {want}")
        background = tuple(int(round(c * 255)) for c in g.BACKGROUND[:3])
        expect(g.CELL[0] - 60, g.CELL[1], background, "the background")
        # The coin's SVG (32 units over the icon's 64) is filled 7 units right of its centre,
        # between the middle mark (3 units) and the stroke (11.5 units in).
        expect(g.CELL[0] + 14, g.CELL[1] + 8, svg_fill("icon_coins"), "the cell's icon")
        for i in range(3):
            sprite = sprite_format("tab_selected" if i == 1 else "tab_unselected")
            expect(g.TABS[0] + (i - 1) * g.TAB_DX - 50, g.TABS[1] + 14, svg_fill(sprite), f"tab {i} ({sprite})")
        # The seats' frames sit 8 above the seat: the taken one 86 x 80 in its sprite's fill with the
        # leader's portrait (the face's fill 10 of its 48 units below the centre, the portrait 64
        # wide), the free one 90 x 90 in its own with no portrait; just outside the taken frame's
        # left and top edges the background.
        room = prefab_objects("CustomRoomScreen")
        frame_dy = room["Seat0Frame"]["position"][1]
        (tx, ty), (fx, fy) = ((x, y + frame_dy) for x, y in (g.TAKEN_SEAT, g.FREE_SEAT))
        taken, free = svg_fill("seat_taken"), svg_fill("seat_free")
        expect(tx - 38, ty, taken, "the taken seat's frame beside its portrait")
        expect(tx, ty - 10 * 64 / 48, svg_fill(f"avatar_{g.TAKEN_LEADER}"), "the taken seat's portrait")
        expect(tx - 43.5, ty, background, "the background left of the taken seat's 86-wide frame")
        expect(tx, ty + 43.5, background, "the background above the taken seat's 80-high frame")
        # The free seat's 48-unit picture drawn 90 wide: its dark ground inside the dashed edge (12
        # units from the centre) and off the plus (8 units from its centre on both axes), and the
        # plus, no portrait, at its centre.
        unit = 90 / 48
        for x, y, what in ((fx - 12 * unit, fy, "left"), (fx, fy + 12 * unit, "top"), (fx - 8 * unit, fy + 8 * unit, "corner")):
            expect(x, y, free, f"the free seat's ground near its {what}")
        expect(fx, fy, (0x7f, 0x8c, 0x8d), "the free seat's plus at its centre (no portrait)")
        # The popup at a third of its size: its background's fill below the cards, and the three
        # cards in one row (76 above the centre, 116 apart) with each kind's icon 8 above the card,
        # the coin filled 7 of its 32 units (the icon 64 wide) right of its centre, the gem and
        # the star at theirs.
        popup = prefab_objects("RewardPopup")
        px0, py0, k = g.POPUP[0], g.POPUP[1], g.POPUP_SCALE
        expect(px0 - 80, py0 - 25, svg_fill(popup["Background"]["fields"]["Tarq.UISprite"]["spriteName"]), "the popup's background")
        sprites = {"coins": ("icon_coins", 7 * 64 / 32), "gems": ("icon_gems", 0), "xp": ("icon_xp", 0)}
        for i, (kind, _) in enumerate(g.REWARDS):
            sprite, dx = sprites[kind]
            expect(px0 + (-116 + 116 * i + dx) * k, py0 + (76 + 8) * k, svg_fill(sprite), f"reward card {i}'s icon ({sprite})")
        panel_point = (g.PANEL_TO, -60)
        if frame == 110:
            expect(*panel_point, svg_fill("panel"), "the shown panel")
            px_left = g.PANEL_TO - g.PANEL_SIZE[0] / 2
            expect(px_left - 6, -60, background, "the background left of the panel")
            expect(px_left + 12, -60, svg_fill("panel"), "the fill inside the panel's left edge")
        else:
            expect(*panel_point, background, "the background where the hidden panel goes")
        dialog = prefab_objects("TextInputDialog")
        cx, cy = design_centre(dialog, "DialogConfirm")
        expect(g.DIALOG[0] + cx - 100, g.DIALOG[1] + cy, svg_fill("panel"), "the dialog's background")
        ix, iy = design_centre(dialog, "DialogInput")
        left, top = (int(round(v)) for v in gallery_screen(g.DIALOG[0] + ix - 150, g.DIALOG[1] + iy + 15))
        ink = sum(1 for i in range(int(300 * 4 / 3)) for j in range(40) if min(px[left + i, top + j]) > 200)
        if (ink > 20) != (frame == 240):
            raise Failure(f"{name}: {ink} white pixels of text in the dialog's input")
    return check


def gallery(scratch, player, maker, data, sheet):
    """The widget gallery at 1136 x 640 through its input script; the frames against their goldens."""
    import widget_gallery
    app = os.path.join(scratch, "app", "Data")
    shutil.copytree(data, app)
    sheet_copy = os.path.join(scratch, "sheet")
    widget_gallery.write_gallery_sheet(sheet, sheet_copy)
    with open(os.path.join(scratch, "maker.log"), "w") as out:
        if subprocess.run([maker, app, sheet_copy], stdout=out, stderr=subprocess.STDOUT, timeout=RUN_LIMIT).returncode != 0:
            raise Failure("the game data maker failed over the gallery sheet")
    script = os.path.join(scratch, "gallery.txt")
    with open(script, "w") as f:
        f.write(gallery_script())
    capture = os.path.join(scratch, "gallery")
    run_player(player, ["--frames", str(GALLERY_FRAMES[-1]), "--size", "1136x640", "--frame-time", "0.02", "--random-seed", "7",
                        "--data", app, "--input", script, "--capture", capture, "--capture-every", "10"], capture + ".log")
    with open(capture + ".log", errors="replace") as f:
        errors = [line for line in f if re.search(r"\b(Error|error|Exception)\b", line) and not line.startswith("GL_")
                  and "GL_KHR" not in line]
    if errors:
        raise Failure(f"the gallery run logged {errors[:5]}")
    for frame in GALLERY_FRAMES:
        matches_golden(os.path.join(capture, f"frame_{frame:06d}.png"), f"gallery_frame_{frame:06d}", gallery_key_pixels_of(frame))


# --- the promotion and the update prompt from the remote configuration ----------------------------

PROMOTION_SHOWN = 240      # the image has slid in by then
PROMOTION_TAP = 250        # a tap on the image's red cell opens its link and slides it away
PROMOTION_GONE = PROMOTION_TAP + 40  # 0.5 s after the tap and a few frames more
PROMOTION_ALERT = 300      # the update prompt's second button, "update"
PROMOTION_FRAMES = 330
# The peer's image: 3 x 2 cells, top row red, green, blue; bottom row white, black and a
# half-transparent grey.
PROMOTION_CELLS = ((255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255), (0, 0, 0))


def promotion_window(width=640, height=480, image=(3, 2)):
    """The image window where the popup shows it: 95 % of the screen's width or height, whichever
    fits first, centred."""
    scale = min(0.95 * width / image[0], 0.95 * height / image[1])
    w, h = image[0] * scale, image[1] * scale
    return (width - w) / 2, (height - h) / 2, w / image[0]


def promotion_key_pixels(image, name):
    x0, y0, cell = promotion_window()
    # Beside the window the screen-wide box dims the title; the grey cell is half over it.
    box = image.getpixel((5, 5))
    grey = tuple(round(128 * 128 / 255 + (1 - 128 / 255) * b) for b in box)
    for i, colour in enumerate(PROMOTION_CELLS + (grey,)):
        column, row = i % 3, i // 3
        x, y = int(x0 + (column + 0.5) * cell), int(y0 + (row + 0.5) * cell)
        got = image.getpixel((x, y))
        if any(abs(a - b) > 2 for a, b in zip(got, colour)):
            raise Failure(f"{name}: the image's cell {i} at ({x}, {y}) is {got}, not {colour}")


def promotion(scratch, player, maker, data, sheet):
    """The configuration fetched at start-up from the loopback web host: its newer version shows
    the update prompt, its promotion the image over the title. A tap on the image opens its link
    once and the image stops drawing 0.5 s later; the prompt's update button opens the store page."""
    loopback.CERTS[scratch] = loopback.make_certificates(scratch)
    web = loopback.PeerProcess(scratch, "web_api_peer.py", "web", "promotion.json", ["--limit", str(PEER_LIMIT)])
    try:
        base = f"https://127.0.0.1:{web.port}"
        remote = base + loopback.urllib.parse.urlsplit(loopback.P.remote_config["service"]["address"]).path

        def patch(scenes):
            scenes["settings_asset"]["fields"]["remoteConfigAddress"] = remote
        app = patched_game_data(scratch, maker, data, sheet, patch)
        profile = os.path.join(scratch, "profile.json")
        with open(profile, "w") as f:
            json.dump({"model": "iPhone8,1", "languages": ["en"], "trustedCertificates": "ca.pem",
                       "storeKit": "no-product-page"}, f)
        x0, y0, cell = promotion_window()
        tx, ty = int(x0 + cell / 2), int(y0 + cell / 2)
        script = os.path.join(scratch, "input.txt")
        with open(script, "w") as f:
            f.write(f"{PROMOTION_TAP} touch 1 began {tx} {ty}\n{PROMOTION_TAP + 2} touch 1 ended {tx} {ty}\n"
                    f"{PROMOTION_ALERT} alert 2\n")
        documents = os.path.join(scratch, "documents")
        os.makedirs(documents)
        capture = os.path.join(scratch, "frames")
        outbox = os.path.join(scratch, "outbox")
        run_player(player, ["--frames", str(PROMOTION_FRAMES), "--data", app, "--device-profile", profile,
                            "--input", script, "--capture", capture, "--capture-every", "10", "--outbox", outbox,
                            "--frame-time", "0.0166667", "--random-seed", "7"],
                   capture + ".log", dict(os.environ, XDG_DATA_HOME=documents))
        with open(capture + ".log", errors="replace") as f:
            log = f.read()
        opened = [line.split("open URL: ", 1)[1].strip() for line in log.splitlines() if "open URL: " in line]
        if opened != [base + "/promo-link", base + "/app/id4242"]:
            raise Failure(f"the opened addresses are {opened}:\n{log[-3000:]}")
        if "input: no alert" in log:
            raise Failure(f"the update prompt was not shown:\n{log[-3000:]}")
        frame = lambda n: os.path.join(capture, f"frame_{n:06d}.png")
        matches_golden(frame(PROMOTION_SHOWN), "promotion_shown", promotion_key_pixels)
        # Still sliding away a third of a second after the tap; gone, with the title alone, after.
        if Image.open(frame(PROMOTION_TAP + 20)).convert("RGB") == Image.open(frame(PROMOTION_GONE)).convert("RGB"):
            raise Failure("the image stopped drawing before its 0.5 s slide")
        matches_golden(frame(PROMOTION_GONE), "promotion_gone")
    finally:
        web.stop()


# --- the guided introduction: a new player from the title through both guided battles home --------

# Frames at 640 x 480 with the fixed frame time of 1/60 s: Start, Guest, then guide 1001 online
# (step 0 highlights the home page's play button), its skip button in step 4, guide 1002's
# reward popup closed, its play button, its skip button in step 3, guide 1003's reward popup
# closed; the home page's Options and their Disconnect back to the title, its Practice button and
# the battle type dialog's fourth choice, a practice battle of type 4 (some 2140 frames, lost:
# the player deploys nothing), the result button back to the title; its Start signs the saved
# guest in again, then Battle, the first mode, the online battle (some 2100 frames) and its
# result button. Captures every 250 frames; the run ends by itself at its last frame.
GUIDED_CAPTURE_EVERY = 250
GUIDED_PRACTICE_DIALOG = 3500  # the dialog over the title
GUIDED_PRACTICE_BATTLE = 4500  # the practice battle's first seconds
GUIDED_PRACTICE_RESULT = 10250  # the practice battle's lose banner (its battle ends near frame 5670)
GUIDED_BATTLE_FRAME = 11500  # the online battle's first frames (it starts near frame 11255)
GUIDED_RESULT_TAP = 13750  # the online battle ends near frame 13400
GUIDED_RESULT_FRAME = 14250  # the result screen's bars have settled
GUIDED_TAPS = ((1010, "Play"), (1300, "Skip"), (1600, "OK"), (1800, "Play"), (2100, "Skip"), (2550, "OK"), (3010, "Options"),
               (3200, "Disconnect"), (3400, "Practice"), (GUIDED_PRACTICE_DIALOG + 10, "Choice4"),
               (GUIDED_PRACTICE_RESULT + 10, "Result"), (10450, "Start"), (11010, "Battle"), (11070, "Mode1"),
               (GUIDED_RESULT_TAP, "Result"))
GUIDED_FRAMES = GUIDED_RESULT_FRAME
# The two runs keep step by what each has seen, as in the two players' run: the first player's
# frames wait in matchmaking from GUIDED_PAIRING_AWAIT (an input "await") until the pairing
# arrives; the second player starts once the first has captured the frame before it, and its
# search (at its own PAIR_MODE_TAP) pairs both. The match server's round is cued once the first
# player has captured GUIDED_ROUND_CUE_FRAME. The second player's result button and its last
# frame come well after its battle (some 2100 frames from its search).
GUIDED_PAIRING_AWAIT = 11251
GUIDED_ROUND_CUE_FRAME = 11750
GUIDED_SECOND_START = GUIDED_PAIRING_AWAIT - 1
GUIDED_SECOND_RESULT_TAP = 4500
GUIDED_SECOND_FRAMES = 5000
GUIDED_TRACE = os.path.join(HERE, "guided_introduction_trace.txt")
GUIDED_PRACTICE_HASH = os.path.join(HERE, "guided_practice_battle_hash.txt")


def guided_script(path):
    chooser, home = prefab_objects("LoginChooserScreen"), prefab_objects("HomePage")
    title = {o["name"]: o for o in loopback.P.sheet["scenes"]["scenes"][0]["objects"]}
    places = {"Play": design_centre(home, "Play"), "Skip": design_centre(prefab_objects("GuideOverlay"), "Action"),
              "OK": design_centre(prefab_objects("RewardPopup"), "Close"), "Battle": design_centre(home, "Battle"),
              "Options": design_centre(home, "Options"), "Disconnect": design_centre(prefab_objects("OptionsScreen"), "Disconnect"),
              "Practice": title["Practice"]["position"], "Start": title["Start"]["position"],
              "Choice4": design_centre(prefab_objects("BattleTypeDialog"), "Choice4"),
              "Mode1": design_centre(prefab_objects("MatchModeMenu"), "Mode1"),
              "Result": design_centre(prefab_objects("BattleScreen"), "Result")}
    with open(path, "w") as f:
        f.write(TITLE_TAP + tap(LOGIN_GUEST_FRAME, *design_centre(chooser, "Guest")))
        for frame, what in GUIDED_TAPS:
            f.write(tap(frame, *places[what]))
            if what == "Mode1":
                f.write(f"{GUIDED_PAIRING_AWAIT} await\n")


def guided_key_pixels(kind):
    """Key pixels from the prefabs' and the sheet's numbers: the home page's panel fill away from
    its widgets and the button fill beside the play and battle buttons' labels (0.42 of their
    width from the centre); under guide 1001's step 0 the mask's black at 0.26 over all of them
    but the lifted play button, which keeps its own fill; the reward popup's panel below its cards,
    its OK button's fill beside its label and each card's picture of a shape of its own. Step 0's hint in its colour over its outline in the
    sheet's effect tint (hint_over_outline: the glyph's own coverage scaling all three channels
    alike, no fill behind showing through), the spot behind the lifted button in its shape
    (home_spot_points), and the pointer's white hand drawn over the button."""
    home = prefab_objects("HomePage")
    panel, button = svg_fill("panel"), svg_fill("button")
    overlay = prefab_objects("GuideOverlay")
    mask = overlay["Mask"]["fields"]["Tarq.UISprite"]["color"]["a"]
    hint = overlay["Hint"]["fields"]["Tarq.UILabel"]
    outline = tuple(round(255 * hint["effectTint"][c]) for c in "rgb")

    def dim(colour):
        return tuple(c * (1 - mask) for c in colour)

    def beside(objects, name, dx):
        x, y = design_centre(objects, name)
        return x + dx * objects[name]["fields"]["Tarq.UISprite"]["width"], y

    def check(image, name):
        if kind == "popup":
            popup = prefab_objects("RewardPopup")
            points = [(0, -80, panel, "the popup's panel below its cards")]
            points += [(*beside(popup, "Close", dx), button, "the OK button") for dx in (-0.42, 0.42)]
            # Each reward unit carries its name: light ink in the card's name label, the five
            # cards of the battle guide's new units in one row 76 above the grid's centre, 116
            # apart from -232.
            label = popup["CardName"]["fields"]["Tarq.UILabel"]
            lx, ly = popup["CardName"]["position"]
            px = image.load()
            for i in range(5):
                x, y = -232 + 116 * i + lx, 76 + ly
                ink = sum(min(px[design_point(image, x + dx, y + dy)]) > 150
                          for dx in range(-label["width"] // 2, label["width"] // 2) for dy in range(-7, 8))
                if ink < 10:
                    raise Failure(f"{name}: reward card {i} shows no name")
            # Each reward unit's picture is its own: the shapes its icon draws over the card's fill
            # (52 square, 2 above the card's centre) differ between every two cards.
            icon = popup["CardIcon"]
            side = icon["fields"]["Tarq.UISprite"]["width"]
            shapes = []
            for i in range(5):
                x, y = -232 + 116 * i + icon["position"][0], 76 + icon["position"][1]
                shapes.append({(dx, dy) for dx in range(-side // 2, side // 2) for dy in range(-side // 2, side // 2)
                               if max(abs(a - b) for a, b in zip(px[design_point(image, x + dx, y + dy)], panel)) > 30})
            for i in range(5):
                for j in range(i):
                    if len(shapes[i] ^ shapes[j]) < 0.1 * max(len(shapes[i]), len(shapes[j])):
                        raise Failure(f"{name}: reward cards {j} and {i} show the same picture")
        else:
            shade = dim if kind == "step0" else (lambda colour: colour)
            points = [(280, -60, shade(panel), "the home page's panel"), (-280, -60, shade(panel), "the home page's panel")]
            points += [(*beside(home, "Play", dx), button, "the play button") for dx in (-0.42, 0.42)]
            points += [(*beside(home, "Battle", dx), shade(button), "the battle button") for dx in (-0.42, 0.42)]
            if kind == "step0":
                hint_over_outline(image, name, hint, outline)
                expect_design_points(image, name, home_spot_points())
                # The pointer above the lifted button it points at: its white hand 5.5 left of and
                # 16 below its top (the pivot, at the button's centre), inside the hand's outline
                # at either end of its 1 to 0.8 scale about that pivot.
                px, py = design_centre(home, "Play")
                points.append((px - 5.5, py - 16, (255, 255, 255), "the pointer's hand over the play button"))
        pair_expect(image, name, points)
    return check


def hint_over_outline(image, name, hint, outline):
    """The guide's hint drawn in its colour over its outline: its glyphs' pixels (hint_mask)
    reach the label's colour times a coverage of at least 0.8 within 2 per channel, and left of
    its first glyph, on the row of its most pixels, lies the outline in the sheet's effect tint."""
    mask = hint_mask(image, hint)
    box = mask.getbbox()
    if not box:
        raise Failure(f"{name}: the hint shows no pixel of its colour over its outline")
    px, bits = image.load(), mask.load()
    colour = [255 * hint["color"][c] for c in "rgb"]
    best = max((px[x, y][0] / colour[0], (x, y)) for y in range(box[1], box[3]) for x in range(box[0], box[2]) if bits[x, y])
    got = px[best[1]]
    if best[0] < 0.8 or not all(abs(got[i] - colour[i] * best[0]) <= 2 for i in range(3)):
        raise Failure(f"{name}: the hint's fullest pixel {best[1]} is {got}, not the label's colour over its outline")
    rows = mask.crop(box).convert("L").resize((1, box[3] - box[1]), Image.BOX).getdata()
    row = box[1] + max(range(len(rows)), key=lambda i: rows[i])
    band = range(max(box[1], row - 3), min(box[3], row + 4))
    first = next(x for x in range(box[0], box[2]) if any(bits[x, y] for y in band))
    # The outline reaches its offset (in the frame's pixels) left of the glyph's edge.
    reach = 1 + round(hint["effectOffset"]["x"] * image.size[1] / 480)
    left = [px[first - k, y][:3] for k in range(1, reach + 1) for y in band if first - k >= 0]
    if not any(all(abs(p - q) <= 12 for p, q in zip(c, outline)) for c in left):
        raise Failure(f"{name}: left of the hint's first glyph at {(first - 1, row)} is {left[:3]}, not its outline {outline}")


def whole_game_peers(scratch, scenario="whole_game.json"):
    """The web-API, game-server (on the scenario: the whole game's a new player) and cued
    match-server peers, with the test CA made in the scratch folder: (match, game, web)."""
    loopback.CERTS[scratch] = loopback.make_certificates(scratch)
    limit = str(3 * RUN_LIMIT)
    match = loopback.PeerProcess(scratch, "ws_peer.py", "match", cued_match_scenario(scratch), ["--role", "match", "--limit", limit])
    # The game server beats as the live one does: a run slowed down (the sanitizers) plays its
    # battles over more of the engine's clock than the device's idle close.
    game = loopback.PeerProcess(scratch, "ws_peer.py", "game", scenario,
                                ["--role", "game", "--limit", limit, "--match-url", f"wss://127.0.0.1:{match.port}/match", "--beats"])
    web = loopback.PeerProcess(scratch, "web_api_peer.py", "web", "web_api.json",
                               ["--game-url", f"wss://127.0.0.1:{game.port}/game", "--limit", limit])
    return match, game, web


def whole_game_data(scratch, maker, data, sheet, web, language):
    """The game's data folder over the web-API peer (login_data) and a device profile in the
    language that trusts the test CA: (app, profile)."""
    path = loopback.urllib.parse.urlsplit(loopback.P.web["configuration_url"]).path
    app = login_data(scratch, maker, data, sheet, f"https://127.0.0.1:{web.port}{path}")
    profile = os.path.join(scratch, "profile.json")
    with open(profile, "w") as f:
        json.dump({"model": "iPhone8,1", "languages": [language], "trustedCertificates": "ca.pem"}, f)
    return app, profile


def guided_introduction(scratch, player, maker, data, sheet):
    """A new player (no experience) from an empty preference store against the loopback web-API,
    game-server and match-server peers, with the fixed frame time, random seed 7 and the battle
    trace: Start, Guest; on the home page guide 1001 begins online at step 0, its play button
    starts the first guided battle (steps 1, 2 and 4, never 3), its skip button ends it; guide
    1002 shows the larger deck's units in the reward popup, highlights the play button, starts
    the second guided battle and is skipped in step 3; guide 1003's reward popup closes onto the
    home page; the options' disconnect back to the title, its Practice button, the battle type
    dialog's fourth choice and a practice battle of type 4 to its end and its result button; the
    title's Start again (the saved guest), then the Battle button, the mode menu's first mode and
    an online battle against a second headless player (whom the guides leave alone), played to
    its end and its result screen. The guide step trace equals the golden trace, the first player
    prints the practice battle's hash, the one kept in tests/Game/guided_practice_battle_hash.txt
    (printed again), then the online battle's, the second player the online battle's; the frames
    of step 0, the popup, the home page, the battle type dialog, the practice battle and its lose
    banner, the online battle (its units in their own colours, though the practice battle's dead
    units' objects come back from the pool) and the won result screen match their goldens within
    1 per channel, their key pixels worked from the prefabs' and the sheet's numbers."""
    match, game, web = whole_game_peers(scratch)
    try:
        app, profile = whole_game_data(scratch, maker, data, sheet, web, "en")
        def start(name, frames, capture_every):
            config, documents = pair_player(scratch, name)
            os.makedirs(config)
            lay_vendor_id(app, config, PAIR_DEVICES[name])
            script = os.path.join(scratch, f"road-{name}.txt")
            if name == "a":
                guided_script(script)
            else:
                pair_script(script, 0, GUIDED_SECOND_RESULT_TAP, results_await=PAIR_RESULTS_AWAIT)
            return start_pair_run(player, app, profile, script, os.path.join(scratch, name), frames, capture_every,
                                  config, documents)
        processes = {"a": start("a", GUIDED_FRAMES, GUIDED_CAPTURE_EVERY)}
        # The second player starts once the first has captured the frame before its wait for the
        # pairing; the match's round is cued once the first has captured a frame into the battle.
        marker = os.path.join(scratch, "a", f"frame_{GUIDED_SECOND_START:06d}.png")
        round_marker = os.path.join(scratch, "a", f"frame_{GUIDED_ROUND_CUE_FRAME:06d}.png")
        deadline = time.monotonic() + 2 * RUN_LIMIT
        while any(process.poll() is None for process in processes.values()) and time.monotonic() < deadline:
            if "b" not in processes and os.path.exists(marker):
                processes["b"] = start("b", GUIDED_SECOND_FRAMES, GUIDED_SECOND_FRAMES)
            if round_marker and os.path.exists(round_marker):
                match.cue("round")
                round_marker = None
            time.sleep(0.05)
        if "b" not in processes:
            raise Failure(f"the first player never captured frame {GUIDED_SECOND_START}:\n{finish_player(processes['a'], os.path.join(scratch, 'a.log'), 'player a')[-3000:]}")
        logs = {name: finish_player(process, os.path.join(scratch, name) + ".log", f"player {name}")
                for name, process in processes.items()}
    finally:
        web.stop()
        game.stop()
        match.stop()
    log = logs["a"]
    steps = [line for line in log.splitlines() if line.startswith("guide-step ")]
    with open(GUIDED_TRACE) as f:
        want = [line for line in f.read().split("\n") if line and not line.startswith("#")]
    if steps != want:
        raise Failure(f"the guide step trace {steps} is not the golden {want}:\n{log[-3000:]}")
    if any(line.startswith("guide-step ") for line in logs["b"].splitlines()):
        raise Failure("the second player, who has played before, was guided")
    # Guides 1001, 1002 and 1003 finished (1003 keeps no step trace), each marked done for the
    # first player's account in its preference store; no unit collection guide ran.
    with open(os.path.join(HERE, "..", "peers", "scenarios", "whole_game.json")) as f:
        account = json.load(f)["devices"][PAIR_DEVICES["a"]]["player_record"]["account_id"]
    with open(os.path.join(app, "Info.json")) as f:
        bundle = json.load(f)["CFBundleIdentifier"]
    with open(os.path.join(scratch, "config-a", "velto", bundle, "preferences")) as f:
        entries = [line.split("\t", 2) for line in f.read().splitlines()[1:]]
    done = sorted(entry[1] for entry in entries if len(entry) == 3 and entry[1].startswith("guide_") and entry[2] == "1")
    if done != [f"guide_{account}_{guide}" for guide in (1001, 1002, 1003)]:
        raise Failure(f"the first player's store marks {done} done, not guides 1001, 1002 and 1003 of account {account}")
    # The practice battle's hash, then the online battle's; the second player's online battle.
    hashes = {name: [line for line in text.splitlines() if line.startswith("battle-hash ")] for name, text in logs.items()}
    if len(hashes["a"]) != 2 or len(hashes["b"]) != 1:
        raise Failure(f"the players printed the battle hashes {hashes}, not the practice and the online battle's and the online "
                      f"battle's:\n{log[-3000:]}")
    capture = os.path.join(scratch, "a")

    def frame(n):
        return os.path.join(capture, f"frame_{n:06d}.png")
    for n, kind in ((1000, "step0"), (1500, "popup"), (3000, "home")):
        pair_golden(frame(n), f"guided_{kind}_frame_{n:06d}", guided_key_pixels(kind), guided_pointer_in_motion() if kind == "step0" else None)
    for n, kind in ((GUIDED_PRACTICE_DIALOG, "dialog"), (GUIDED_PRACTICE_BATTLE, "battle"), (GUIDED_PRACTICE_RESULT, "result")):
        check = no_black_units(practice_key_pixels(kind)) if kind == "battle" else practice_key_pixels(kind)
        pair_golden(frame(n), f"guided_practice_{kind}_frame_{n:06d}", check)
    # The online battle comes after the practice battle, whose dead units' objects the pool hands out again.
    pair_golden(frame(GUIDED_BATTLE_FRAME), f"guided_online_battle_frame_{GUIDED_BATTLE_FRAME:06d}",
                no_black_units(online_battle_key_pixels), battlefield_in_motion())
    pair_golden(frame(GUIDED_RESULT_FRAME), f"guided_online_result_frame_{GUIDED_RESULT_FRAME:06d}",
                result_key_pixels(True, half_filled=False))
    with open(GUIDED_PRACTICE_HASH) as f:
        kept = f.read().strip()
    if hashes["a"][0] != kept:
        raise Failure(f"the practice battle's hash {hashes['a'][0]!r} is not the kept {kept!r}")
    print(hashes["a"][0])


# --- every step of both guided battles played, at a window size and in a language -----------------

# A new player (the whole game's scenario) from the title with the fixed frame time of 1/60 s,
# random seed 7 and the battle trace, in a window of the given size: Start, Guest, guide 1001's
# play button, then each step played as a player would (the mask tapped when a step waits for a
# tap, the first card, the two units' details held open, the lifted card, a marked card each
# steered round, the Shieldbearer in the free rounds, the win's tap and the result button), guide
# 1002's reward popup, play button and steps (the seventh card, the Cavalry and the Catapult in
# turn, the danger's tap) to the end of its battle and guide 1003's popup. The tap on each
# battle's end hint answers its result too: no result banner asks for a second tap.
# Each tap comes a little over a capture after the step it answers began, so every step shows in
# a captured frame; everything after the play button follows from these frames.
GUIDE_STEPS_CAPTURE_EVERY = 100
GUIDE_STEPS_FRAMES = 22100
GUIDE_STEPS_PLAY = 1010  # the first guide's play button
GUIDE_STEPS_ROAD = (
    (1320, "tap"), (1420, "tap"), (1520, "tap"), (1620, "tap"), (1720, ("card", 0, 6)),
    (3820, ("hold", 3, 6)), (3920, "tap"), (4020, ("hold", 4, 6)), (4120, "tap"), (4220, ("card", 4, 6)),
    (6120, ("card", 2, 6)), (8020, ("card", 1, 6)), (9920, ("card", 4, 6)), (10320, ("card", 3, 6)),
    (11820, "tap"), (12020, "OK"), (12120, "Play"), (12420, "tap"), (12520, "tap"),
    (14720, "tap"), (14820, ("card", 6, 11)), (14920, "tap"), (15020, ("card", 5, 11)), (16900, ("card", 8, 11)),
    (18800, ("card", 5, 11)), (20545, "tap"), (20700, ("card", 8, 11)), (21820, "tap"), (22020, "OK"))
# The step changes the road makes: guide 1001 online (never step 3), the battle won in its free
# rounds; guide 1002 with its danger and reinforcement once, then the battle's end.
GUIDE_STEPS_TRACE = [(1001, s) for s in (0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 21)] + \
                    [(1002, s) for s in (0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 2001, 2101, 9, 10, 11)]
# Steps that show a hint, with what it points at: the
# home page's play button, the nameplates,
# the clock gauge, cards (index, of the deck's count), the unit details over a card, counters.
GUIDE_STEP_TARGETS = {
    (1001, 0): ["play"], (1001, 4): [], (1001, 5): [], (1001, 6): ["nameplate0", "nameplate1"], (1001, 7): ["clock"],
    (1001, 8): [("card", i, 6) for i in range(6)], (1001, 10): [("card", 3, 6)],
    (1001, 11): [("card", 3, 6), ("details", 3, 6)], (1001, 12): [("card", 4, 6)],
    (1001, 13): [("card", 4, 6), ("details", 4, 6)], (1001, 14): [("card", 4, 6)],
    (1001, 15): [("card", 2, 6), ("card", 3, 6)], (1001, 17): [("card", 1, 6), ("card", 4, 6)], (1001, 19): [],
    (1002, 1): ["play"], (1002, 3): [("counter", 2), "nameplate0"], (1002, 4): [("counter", 3)],
    (1002, 6): [("card", 6, 11), ("card", 9, 11)], (1002, 7): [("card", 6, 11)], (1002, 8): [], (1002, 2001): [],
    (1002, 2101): [], (1002, 10): []}
# The steps that lift the home page's play button above the mask, and the battles' ends.
GUIDE_STEPS_HOME = ((1001, 0), (1002, 1))
GUIDE_STEPS_ENDS = ((1001, 19), (1002, 10))
# The steps whose frames are kept as goldens: the explained HUD, and the battle guide's danger
# (the player's bar below half over its track, the units of both sides on the field).
GUIDE_STEPS_GOLDENS = ((1001, 6), (1002, 2001))
GUIDED_BATTLE_SECONDS = 180  # a guided battle ends within three minutes of its clock


# The step of battle 2 that lifts its card above the mask: the battle screen enabled again opens
# its bar at the first card, where the bar stays for the battle's other cards.
GUIDE_STEPS_BAR_REOPENED = (1002, 7)


def guide_deck_size(guide):
    """The count of cards on a guided battle's bar: its deck's."""
    role = guide_steps_table()[guide]["deck"]
    return len(next(d["units"] for d in loopback.P.sheet["decks"]["decks"] if d["role"] == role))


def guide_card_x(i, n, width, height, reopened=False):
    """Card i of a guided battle's deck of n: its place on the bar, the bar opened at its first
    card and then moved as little as brings each card a guide step points at inside the view (in
    the steps' order); with `reopened`, the bar opened again at its first card once a step lifted
    a card above the mask (every card the road taps in battle 2 comes after that)."""
    half = int(width / view_scale(width, height) / 2)
    w = prefab_objects("BattleScreen")["Card0"]["fields"]["Tarq.UISprite"]["width"]
    reach = card_bar_reach(n, half)
    offset = reach
    if reopened:
        return -37.5 * (n - 1) + 75 * i + offset
    for targets in GUIDE_STEP_TARGETS.values():
        for target in targets:
            if isinstance(target, tuple) and target[0] == "card" and target[2] == n:
                x = -37.5 * (n - 1) + 75 * target[1] + offset
                if x + w / 2 > half:
                    offset -= x + w / 2 - half
                if x - w / 2 < -half:
                    offset += -half - (x - w / 2)
                offset = min(max(offset, -reach), reach)
    return -37.5 * (n - 1) + 75 * i + offset


def guide_steps_script(path, width, height, chinese):
    """The road's input script in the window's points (design pixels scaled by view_scale about
    the window's centre)."""
    k = view_scale(width, height)

    def at(x, y):
        return f"{width / 2 + k * x:.0f} {height / 2 - k * y:.0f}"

    def card(i, n):
        reopened = n == guide_deck_size(GUIDE_STEPS_BAR_REOPENED[0])
        return guide_card_x(i, n, width, height, reopened), prefab_objects("BattleScreen")["CardBar"]["position"][1]
    places = {"Play": design_centre(prefab_objects("HomePage"), "Play"), "OK": design_centre(prefab_objects("RewardPopup"), "Close"),
              "Result": design_centre(prefab_objects("BattleScreen"), "Result")}
    chooser = prefab_objects("LoginChooserScreen")
    # The chooser's Guest where the class places it: beside the phone choice in Chinese.
    guest = (-258 if chinese else -180, design_centre(chooser, "Guest")[1])
    lines = []

    def touch(frame, point, held=2):
        lines.append(f"{frame} touch 1 began {at(*point)}\n{frame + held} touch 1 ended {at(*point)}\n")
    touch(10, (0, 0))
    touch(LOGIN_GUEST_FRAME, guest)
    touch(GUIDE_STEPS_PLAY, places["Play"])
    for frame, action in GUIDE_STEPS_ROAD:
        if action == "tap":
            touch(frame, (0, 60))  # anywhere on the mask
        elif isinstance(action, str):
            touch(frame, places[action])
        else:
            kind, i, n = action
            # Held still past the event camera's long-press time (1 s), or tapped.
            touch(frame, card(i, n), 75 if kind == "hold" else 2)
    with open(path, "w") as f:
        f.write("".join(lines))


def guide_step_rects(step, width, height):
    """The design rectangles (x0, y0, x1, y1) of what the step's hint points at, from the
    prefabs' numbers; details above a card as the battle screen lays them out (their panel's
    bottom on the card's top, held inside the view)."""
    screen, home = prefab_objects("BattleScreen"), prefab_objects("HomePage")
    half_width = int(width / view_scale(width, height) / 2)

    def box(x, y, w, h):
        return (x - w / 2, y - h / 2, x + w / 2, y + h / 2)

    def sprite(objects, name):
        x, y = design_centre(objects, name)
        fields = objects[name]["fields"].get("Tarq.UISprite") or objects[name]["fields"].get("Tarq.UILabel")
        return box(x, y, fields["width"], fields["height"])
    card = screen["Card0"]["fields"]["Tarq.UISprite"]
    bar_y = screen["CardBar"]["position"][1]
    details = screen["UnitInfo"]["fields"]["Tarq.UISprite"]
    rects = []
    for target in GUIDE_STEP_TARGETS[step]:
        if target == "play":
            rects.append(sprite(home, "Play"))
        elif target.startswith("nameplate") if isinstance(target, str) else False:
            plate = screen["Nameplate" + target[-1]]
            x, y = plate["position"]
            w, h = plate["collider"]["size"][:2]
            name_top = y + screen["Nameplate" + target[-1] + "Name"]["position"][1] + 10
            rects.append((x - w / 2, y - h / 2, x + w / 2, max(y + h / 2, name_top)))
        elif target == "clock":
            rects.append(sprite(screen, "ClockFill"))
        elif target[0] == "counter":
            rects.append(sprite(screen, f"Counter{target[1]}"))
            rects.append(sprite(screen, f"Counter{target[1]}Caption"))
        elif target[0] == "card":
            x = guide_card_x(target[1], target[2], width, height, step == GUIDE_STEPS_BAR_REOPENED)
            rects.append(box(x, bar_y, card["width"], card["height"]))
        elif target[0] == "details":
            side = half_width - details["width"] / 2
            x = min(max(guide_card_x(target[1], target[2], width, height), -side), side)
            rects.append(box(x, bar_y + (card["height"] + details["height"]) / 2, details["width"], details["height"]))
    return rects


def hint_mask(image, hint):
    """A mask (mode "1") of the frame's pixels of the hint's colour, scaled by the glyphs'
    coverage over their black outline (each channel the label colour's times one factor above
    0.45), beside the outline's black (the label's effect tint), which no picture beneath has."""
    from PIL import ImageFilter, ImageMath
    red, green, blue = (255 * hint["color"][c] for c in "rgb")
    r, g, b = image.split()
    hue = ImageMath.eval(f"(r > {0.45 * red}) * (abs(g - r * {green / red}) <= 3) * (abs(b - r * {blue / red}) <= 3) * 255",
                         r=r.convert("F"), g=g.convert("F"), b=b.convert("F")).convert("L")
    black = ImageMath.eval("(r <= 12) * (g <= 12) * (b <= 12) * 255", r=r, g=g, b=b).convert("L")
    reach = 2 + round(hint["effectOffset"]["x"] * view_scale(*image.size))
    near_black = black.filter(ImageFilter.MaxFilter(2 * reach + 1))
    return ImageChops.multiply(hue, near_black).point(lambda v: 255 if v else 0).convert("1")


# Steps whose hint shows at the view's centre over the field before any unit walks there: the
# hint keeps clear of the leaders the camera shows (their robes in their side's colour).
GUIDE_STEPS_LEADERS_CLEAR = ((1001, 4), (1001, 6), (1001, 7), (1002, 3))


def hint_clear_of_leaders(image, name, hint):
    """No pixel of either side's colour (the leaders' robes) inside the hint's box, outline and
    all: the hint does not sit on a leader."""
    sides = loopback.P.sheet["sprites"]["sides"]
    colours = [tuple(int(sides[s]["colour"][i:i + 2], 16) for i in (1, 3, 5)) for s in ("left", "right")]
    x0, y0, x1, y1 = hint_mask(image, hint).getbbox()
    reach = round(hint["effectOffset"]["x"] * image.size[1] / 480) + 1
    px = image.load()
    under = [(x, y) for y in range(max(0, y0 - reach), min(image.size[1], y1 + reach))
             for x in range(max(0, x0 - reach), min(image.size[0], x1 + reach))
             if any(all(abs(a - b) <= 6 for a, b in zip(px[x, y][:3], c)) for c in colours)]
    if len(under) > 4:
        raise Failure(f"{name}: the hint {(x0, y0, x1, y1)} lies over a leader ({len(under)} pixels of a side's colour, "
                      f"the first at {under[0]})")


# The steps whose hint names a base, with the side whose leader it names: the enemy base the first
# battle's player is to destroy, then its own; the frame shows that leader and not the other.
GUIDE_STEPS_NAMED_BASES = {(1001, 4): "right", (1001, 5): "left"}


def named_base_in_view(image, name, side):
    """The field shows the named side's leader (its robe's colour, plain or under the dimmed mask,
    fifty pixels of it or more, every other pixel counted) nearer the view's middle than the other
    side's, if a wide view shows that one at all: the hint names the base the player sees."""
    sides = loopback.P.sheet["sprites"]["sides"]
    colours = {s: tuple(int(sides[s]["colour"][i:i + 2], 16) for i in (1, 3, 5)) for s in ("left", "right")}
    shades = {s: (c, tuple(round(v * (1 - 0.26)) for v in c)) for s, c in colours.items()}
    px = image.load()
    counts, across = {s: 0 for s in colours}, {s: 0.0 for s in colours}
    # The field's band where the leaders stand (design y 130 to -60), below the nameplates' bars
    # of the same colours.
    k, middle = view_scale(*image.size), image.size[1] / 2
    for y in range(int(middle - k * 130), int(middle + k * 60), 2):
        for x in range(0, image.size[0], 2):
            for s, both in shades.items():
                if any(all(abs(a - b) <= 6 for a, b in zip(px[x, y][:3], c)) for c in both):
                    counts[s] += 1
                    across[s] += abs(x - image.size[0] / 2)
    other = "left" if side == "right" else "right"
    off = {s: across[s] / counts[s] if counts[s] else math.inf for s in colours}
    if counts[side] < 50 or (counts[other] > 4 and off[other] <= off[side]):
        raise Failure(f"{name}: the hint names the {side} side's base, but the frame shows {counts[side]} pixels of "
                      f"its leader's colour, {off[side]:.0f} from the middle, and {counts[other]} of the {other} "
                      f"side's, {off[other]:.0f} from it")


def guide_step_layout(image, name, step, hint, width, height):
    """The step's hint from its pixels: one text (its rows one band, no second hint left over),
    inside the view with its outline, and clear of every rectangle the step points at."""
    k = view_scale(width, height)
    mask = hint_mask(image, hint)
    count = mask.histogram()[-1]
    if count < 20:
        raise Failure(f"{name}: no hint shows ({count} pixels of its colour)")
    x0, y0, x1, y1 = mask.getbbox()
    x1, y1 = x1 - 1, y1 - 1
    # The rows holding any of its pixels.
    ys = [y for y, v in enumerate(mask.convert("L").resize((1, height), Image.BOX).getdata()) if v > 0]
    outline = hint["effectOffset"]["x"] * k
    if x0 - outline < 0 or y0 - outline < 0 or x1 + outline >= width or y1 + outline >= height:
        raise Failure(f"{name}: the hint {(x0, y0, x1, y1)} runs off the {width} x {height} view")
    gap = max((b - a for a, b in zip(ys, ys[1:])), default=0)
    if gap > 0.6 * hint["fontSize"] * k:
        raise Failure(f"{name}: the hint's rows break by {gap} pixels: two texts show")
    for rx0, ry0, rx1, ry1 in guide_step_rects(step, width, height):
        # The design rectangle in the window's pixels (y down).
        sx0, sx1 = width / 2 + k * rx0, width / 2 + k * rx1
        sy0, sy1 = height / 2 - k * ry1, height / 2 - k * ry0
        if x0 - outline < sx1 and sx0 < x1 + outline and y0 - outline < sy1 and sy0 < y1 + outline:
            raise Failure(f"{name}: the hint {(x0, y0, x1, y1)} lies over what it points at, {(sx0, sy0, sx1, sy1)}")


GUIDE_STEPS_TABLE = os.path.join(HERE, "..", "..", "Game", "Guide", "GuideSteps.json")
# A hint sits near what it points at: its text within this many design pixels of the nearest of
# its step's targets (two arrows' lengths; a hint pushed off to the view's far side lies further).
GUIDE_HINT_NEAR = 150


def guide_steps_table():
    with open(GUIDE_STEPS_TABLE, encoding="utf-8") as f:
        return {g["id"]: g for g in json.load(f)["guides"]}


def hint_box(image, hint):
    """The hint's glyphs' box (x0, y0, x1, y1) in the frame's pixels, none when it shows none."""
    return hint_mask(image, hint).getbbox()


def screen_rect(rect, width, height):
    """A design rectangle (x0, y0, x1, y1, y up) in the window's pixels (y down)."""
    k = view_scale(width, height)
    x0, y0, x1, y1 = rect
    return (width / 2 + k * x0, height / 2 - k * y1, width / 2 + k * x1, height / 2 - k * y0)


def rect_gap(a, b):
    """The distance between two rectangles (0 when they touch or overlap)."""
    dx = max(b[0] - a[2], a[0] - b[2], 0)
    dy = max(b[1] - a[3], a[1] - b[3], 0)
    return math.hypot(dx, dy)


def hint_near_targets(image, name, step, hint, width, height):
    """The hint's text within GUIDE_HINT_NEAR design pixels of the nearest of the step's targets:
    beside what it points at, not pushed away from it."""
    rects = guide_step_rects(step, width, height)
    if not rects:
        return
    box = hint_box(image, hint)
    k = view_scale(width, height)
    gap = min(rect_gap(box, screen_rect(r, width, height)) for r in rects) / k
    if gap > GUIDE_HINT_NEAR:
        raise Failure(f"{name}: the hint {box} lies {gap:.0f} design pixels from the nearest of what it points at, "
                      f"more than {GUIDE_HINT_NEAR}")


# A hint that stands beside its target: the glyphs' box within this many design pixels of the
# edge of the target's spot (the target grown by its halo) that it faces (the plate's gap and its
# room about the text, the outline and a line's leading), its middle along that edge inside the
# target's span.
GUIDE_HINT_BESIDE = 24


def hint_target_steps():
    """The steps whose hint stands beside a target of its own (a card's hint naming its unit),
    each with the halo of the spot that marks the target (0 without one)."""
    steps = {}
    for gid, guide in guide_steps_table().items():
        for row in guide["steps"]:
            ops = row.get("entry", [])
            if any(op[0] == "hint_unit" for op in ops):
                steps[(gid, row["step"])] = next((op[3] for op in ops if op[0] == "second_spot"), 0)
    return steps


def hint_beside(image, name, hint, target, halo):
    """The hint next to its target (a design rectangle): its box's nearest edge within
    GUIDE_HINT_BESIDE design pixels of the target grown by its spot's halo, and aligned with it,
    its middle along the edge they face inside the target's span (above or below a card, not off
    to its side)."""
    width, height = image.size
    k = view_scale(width, height)
    box = hint_box(image, hint)
    x0, y0, x1, y1 = target
    spot = screen_rect((x0 - halo, y0 - halo, x1 + halo, y1 + halo), width, height)
    target = screen_rect(target, width, height)
    gap = rect_gap(box, spot) / k
    facing_x = box[3] <= target[1] or box[1] >= target[3]  # above or below: aligned across x
    middle = (box[0] + box[2]) / 2 if facing_x else (box[1] + box[3]) / 2
    low, high = (target[0], target[2]) if facing_x else (target[1], target[3])
    if gap > GUIDE_HINT_BESIDE or not low <= middle <= high:
        raise Failure(f"{name}: the hint {box} stands {gap:.0f} design pixels from its target's spot "
                      f"{tuple(round(v) for v in spot)} with its middle at {middle:.0f}, not beside it "
                      f"(within {GUIDE_HINT_BESIDE}, its middle within {low:.0f} to {high:.0f})")


def hint_beside_target(image, name, step, hint, width, height):
    """A step's hint that stands beside its card: beside it (hint_beside)."""
    halo = hint_target_steps().get(step)
    if halo is not None:
        hint_beside(image, name, hint, guide_step_rects(step, width, height)[0], halo)


def marker_target_rect(target, index, n, width, height):
    """The design rectangle of what a marker row points at, from the prefabs' numbers: a
    nameplate's widgets (avatar, bar track, income bar), the clock gauge, a counter's value label,
    card i of a deck of n on the bar."""
    screen = prefab_objects("BattleScreen")

    def rect(name):
        x, y = design_centre(screen, name)
        fields = screen[name]["fields"].get("Tarq.UISprite") or screen[name]["fields"].get("Tarq.UILabel")
        return (x - fields["width"] / 2, y - fields["height"] / 2, x + fields["width"] / 2, y + fields["height"] / 2)
    if target == "nameplate":
        parts = [rect(f"Nameplate{index}{part}") for part in ("Avatar", "Track", "Income")]
        return (min(r[0] for r in parts), min(r[1] for r in parts), max(r[2] for r in parts), max(r[3] for r in parts))
    if target == "clock_gauge":
        return rect("ClockFill")
    if target == "counter_label":
        return rect(f"Counter{index + 1}")
    card = screen["Card0"]["fields"]["Tarq.UISprite"]
    x, y = guide_card_x(index, n, width, height), screen["CardBar"]["position"][1]
    return (x - card["width"] / 2, y - card["height"] / 2, x + card["width"] / 2, y + card["height"] / 2)


def step_markers(step):
    """The step's marker rows (target, index, dx, dy, rotation, width, height) and its deck's size:
    its markers operation's, or the first guide's marked cards of its steered round (the card of
    each marked unit on its deck, each with the guide's card marker)."""
    guide = guide_steps_table()[step[0]]
    deck = next(d["units"] for d in loopback.P.sheet["decks"]["decks"] if d["role"] == guide["deck"])
    row = next((r for r in guide["steps"] if r["step"] == step[1]), {})
    rows = [m for op in row.get("entry", []) if op[0] == "markers" for m in op[1]]
    for rnd in guide.get("choice_rounds", []):
        if rnd["step"] == step[1]:
            rows += [["card", deck.index(unit)] + guide["card_marker"] for unit in rnd["mark"]]
    return rows, len(deck)


def markers_end_on_targets(image, name, step, width, height):
    """Each arrow of the step ends on what it points at: the tip of its outline (the marker SVG's
    stroke colour, which nothing else on the battle screen has), the point of it furthest along
    the way the arrow points, lies within 8 design pixels of the middle of the target's edge it
    points at (by the prefabs' numbers), and no further along than that edge's span across."""
    rows, n = step_markers(step)
    if not rows:
        return
    with open(os.path.join(SHEET_DIR, "Sprites", "marker_arrow.svg")) as f:
        stroke = re.search(r'stroke="#([0-9a-fA-F]{6})"', f.read()).group(1)
    ink = tuple(int(stroke[i:i + 2], 16) for i in (0, 2, 4))
    k = view_scale(width, height)
    px = image.load()
    # The way each rotation points in the frame's pixels (y down), and its edge's middle.
    ways = {0: (0, 1), 90: (1, 0), 180: (0, -1), 270: (-1, 0)}
    for target, index, dx, dy, rotation, w, h in rows:
        x0, y0, x1, y1 = marker_target_rect(target, index, n, width, height)
        ex, ey = {0: ((x0 + x1) / 2, y1), 90: (x0, (y0 + y1) / 2), 180: ((x0 + x1) / 2, y0),
                  270: (x1, (y0 + y1) / 2)}[rotation]
        tip = (width / 2 + k * (ex + dx), height / 2 - k * (ey + dy))
        ux, uy = ways[rotation]
        # Where the arrow lies: from 12 design pixels inside the target back along its length, and
        # its width across, with room about it.
        along = [tip[0] * abs(ux) + tip[1] * abs(uy) - (ux + uy) * k * (h + 12), tip[0] * abs(ux) + tip[1] * abs(uy) + (ux + uy) * k * 12]
        across = tip[1] * abs(ux) + tip[0] * abs(uy)
        lo, hi = sorted(along)
        points = []
        for a in range(int(lo), int(hi) + 1):
            for c in range(int(across - k * (w / 2 + 12)), int(across + k * (w / 2 + 12)) + 1):
                x, y = (a, c) if ux else (c, a)
                if 0 <= x < width and 0 <= y < height and all(abs(p - q) <= 14 for p, q in zip(px[x, y][:3], ink)):
                    points.append((x, y))
        what = f"the arrow at {target} {index}"
        if len(points) < 10:
            raise Failure(f"{name}: {what} shows no outline near {tuple(round(v) for v in tip)}")
        furthest = max(x * ux + y * uy for x, y in points)
        ends = [(x, y) for x, y in points if x * ux + y * uy >= furthest - 1]
        end = (sum(x for x, _ in ends) / len(ends), sum(y for _, y in ends) / len(ends))
        off = abs((end[0] - tip[0]) * ux + (end[1] - tip[1]) * uy) / k
        sx0, sy0, sx1, sy1 = screen_rect((x0, y0, x1, y1), width, height)
        inside = sx0 - 2 <= end[0] <= sx1 + 2 if uy else sy0 - 2 <= end[1] <= sy1 + 2
        if off > 8 or not inside:
            raise Failure(f"{name}: {what} ends at {tuple(round(v) for v in end)}, not on its target's edge at "
                          f"{tuple(round(v) for v in tip)} ({off:.1f} design pixels off)")


def tap_prompt(image, hint_box_, prompt):
    """The count of the tap prompt's ink in the band under the hint's text, as wide as the view:
    its label's colour over the hint's plate (the panel's fill) at a glyph coverage of 0.45 or
    more, each channel within 6 of that blend."""
    px = image.load()
    colour = [255 * prompt["color"][c] for c in "rgb"]
    plate = svg_fill("panel")

    def ink(p):
        a = (p[1] - plate[1]) / (colour[1] - plate[1])
        return a >= 0.45 and all(abs(p[i] - (plate[i] + a * (colour[i] - plate[i]))) <= 6 for i in range(3))
    band = range(hint_box_[3], min(image.size[1], hint_box_[3] + 3 * prompt["fontSize"]))
    return sum(ink(px[x, y][:3]) for y in band for x in range(image.size[0]))


def guide_steps_tap_prompt(image, name, hint, tapped):
    """A step the road answers with a tap says so: the tap prompt's ink shows under its hint; a
    step that waits for a card or a button shows none."""
    prompt = prefab_objects("GuideOverlay")["TapPrompt"]["fields"]["Tarq.UILabel"]
    count = tap_prompt(image, hint_box(image, hint), prompt)
    if tapped and count < 15:
        raise Failure(f"{name}: the step waits for a tap, but no tap prompt shows under its hint ({count} pixels "
                      f"of its colour)")
    if not tapped and count > 2:
        raise Failure(f"{name}: the step waits for no tap, yet a tap prompt shows under its hint ({count} pixels)")


def banner_above_units(image, name, hint, width, height):
    """The battle's end hint on its plate draws above the battlefield's units: inside the plate
    (its panel's fill about the hint's text) no pixel has either side's colour
    (the units' helmets and chest badges, the leaders' robes), and the plate's fill shows between
    the glyphs (over 0.3 of it, the rest text and outline); the units stand about it on the field."""
    box = hint_box(image, hint)
    fill = svg_fill("panel")
    px = image.load()
    # The plate: the panel's fill about the hint's text, within 40 design pixels of it.
    reach = round(40 * view_scale(width, height))
    window = (max(0, box[0] - reach), max(0, box[1] - reach), min(width, box[2] + reach), min(height, box[3] + reach))
    filled = [(x, y) for y in range(window[1], window[3]) for x in range(window[0], window[2])
              if all(abs(a - b) <= 3 for a, b in zip(px[x, y][:3], fill))]
    if not filled:
        raise Failure(f"{name}: no plate lies under the end hint {box}")
    x0, y0 = min(x for x, _ in filled), min(y for _, y in filled)
    x1, y1 = max(x for x, _ in filled), max(y for _, y in filled)
    sides = loopback.P.sheet["sprites"]["sides"]
    colours = [tuple(int(sides[s]["colour"][i:i + 2], 16) for i in (1, 3, 5)) for s in ("left", "right")]
    inner = [(x, y) for y in range(y0 + 3, y1 - 2) for x in range(x0 + 3, x1 - 2)]
    units = [p for p in inner if any(all(abs(a - b) <= 12 for a, b in zip(px[p][:3], c)) for c in colours)]
    if units:
        raise Failure(f"{name}: {len(units)} pixels of a side's colour show inside the end banner "
                      f"{(x0, y0, x1, y1)}, the first at {units[0]}: a unit draws over it")
    plate = sum(all(abs(a - b) <= 3 for a, b in zip(px[p][:3], fill)) for p in inner)
    if plate < 0.3 * len(inner):
        raise Failure(f"{name}: the end banner {(x0, y0, x1, y1)} shows its fill {fill} over {plate} of its "
                      f"{len(inner)} pixels")


def expect_design_points(image, name, points, tolerance=4):
    """Each (design x, design y, colour, what) of a frame of any size within the tolerance per
    channel."""
    px = image.load()
    for x, y, colour, what in points:
        point = design_point(image, x, y)
        if not all(abs(p - q) <= tolerance for p, q in zip(px[point][:3], colour)):
            raise Failure(f"{name}: {what} at {point} is {px[point][:3]}, not {tuple(round(c) for c in colour)}")


def spot_points(x, y, button, halo, ground, what, sides=(-1, 1), ends=(-1, 1)):
    """The spot behind a lifted button (design centre x, y; its sprite's fields) in the button's
    shape, from the prefabs' numbers and the halo: its colour (the spot's tint over its SVG's
    fill, over the ground's fill under the dimmed mask) 4 design pixels out from the button's
    widget on its left and right (of `sides`) and above and below it (of `ends`, -1 below), and
    the dimmed ground alone 3 pixels beyond the halo above it (where a square spot of the spot's
    own size would still show)."""
    overlay = prefab_objects("GuideOverlay")
    tint = overlay["Spot"]["fields"]["Tarq.UISprite"]["color"]
    mask = overlay["Mask"]["fields"]["Tarq.UISprite"]["color"]["a"]
    panel = tuple(c * (1 - mask) for c in svg_fill(ground))
    sprite = overlay["Spot"]["fields"]["Tarq.UISprite"]["spriteName"]
    spot = tuple(tint[c] * f * tint["a"] + p * (1 - tint["a"]) for c, f, p in zip("rgb", svg_fill(sprite), panel))
    w, h = button["width"] / 2, button["height"] / 2
    points = [(x + sx * (w + 4), y, spot, f"the spot beside {what}") for sx in sides]
    points += [(x + sx * w / 2, y + sy * (h + 4), spot, f"the spot above and below {what}") for sx in (-1, 1) for sy in ends]
    points += [(x + sx * w / 4, y + h + halo + 3, panel, f"the dimmed ground beyond the spot over {what}") for sx in (-1, 1)]
    return points


def home_spot_points(button_name="Play", halo=None):
    """The spot behind a lifted home page button (the play button's with its step's halo) in the
    button's shape, over the home page's panel (spot_points)."""
    home = prefab_objects("HomePage")
    if halo is None:
        halo = next(op[3] for op in guide_steps_table()[1001]["steps"][0]["entry"] if op[0] == "pointer_spot")
    return spot_points(*design_centre(home, button_name), home[button_name]["fields"]["Tarq.UISprite"], halo,
                       home["HomeBackground"]["fields"]["Tarq.UISprite"]["spriteName"], f"the {button_name} button")


def guide_steps_key_pixels(width, height):
    """A guided battle's key pixels from the sheet's numbers (the sides' colours, the prefabs'
    places and sizes, the bar track's SVG): each nameplate's bar filled at its left end in its
    side's colour; the round clock's gauge filled at its left end in its tint;
    under the battle guide's danger (the player's leader below half its hit
    points) the player's bar shows its dark track at its right end; the counters' captions show
    their ink; the battle's field shows both sides' colours (the units' helmets and the leaders' robes);
    the Skip button clear of the opponent's nameplate and bar. Under a dimmed mask (the danger's
    step) every colour is the mask's black at its alpha over it."""
    screen, overlay = prefab_objects("BattleScreen"), prefab_objects("GuideOverlay")
    sides = loopback.P.sheet["sprites"]["sides"]
    left, right = (tuple(int(sides[s]["colour"][i:i + 2], 16) for i in (1, 3, 5)) for s in ("left", "right"))
    k = view_scale(width, height)

    def point(x, y):
        return int(round(width / 2 + k * x)), int(round(height / 2 - k * y))

    mask = overlay["Mask"]["fields"]["Tarq.UISprite"]["color"]["a"]

    def check(image, name, danger):
        px = image.load()
        # The danger's step halts the battle under the dimmed mask.
        shade = 1 - mask if danger else 1

        def expect(x, y, colour, what, tolerance=3):
            p = point(x, y)
            colour = tuple(round(c * shade) for c in colour)
            if not all(abs(a - b) <= tolerance for a, b in zip(px[p][:3], colour)):
                raise Failure(f"{name}: {what} at {p} is {px[p][:3]}, not {colour}")
        for plate, colour in (("Nameplate0", left), ("Nameplate1", right)):
            x, y = design_centre(screen, plate + "Hp")
            w = screen[plate + "Hp"]["fields"]["Tarq.UISprite"]["width"]
            expect(x - w / 2 + 6, y, colour, f"{plate}'s bar fill")
        # The round clock's gauge: its fill in its tint at its left end (never below 0.06 of the
        # round), where the dark panel it used to be drawn with hid it.
        gx, gy = design_centre(screen, "ClockFill")
        gauge = screen["ClockFill"]["fields"]["Tarq.UISprite"]
        expect(gx - gauge["width"] / 2 + 12, gy, tuple(round(255 * gauge["color"][c]) for c in "rgb"), "the clock gauge's fill", 6)
        if danger:
            x, y = design_centre(screen, "Nameplate0Hp")
            w = screen["Nameplate0Hp"]["fields"]["Tarq.UISprite"]["width"]
            expect(x + w / 2 - 6, y, svg_fill("bar_track"), "the player's bar track beyond its fill")
        for i in (1, 2, 3):
            cx, cy = design_centre(screen, f"Counter{i}Caption")
            label = screen[f"Counter{i}Caption"]["fields"]["Tarq.UILabel"]
            # Left-aligned from its left edge (pivot left): light ink over the dark field (fainter
            # where the view draws a design pixel in one screen pixel).
            level = (110 if k > 1.2 else 60) * shade
            ink = sum(min(px[point(cx + dx, cy + dy)][:3]) > level for dx in range(0, label["width"]) for dy in range(-7, 8))
            if ink < 6:
                raise Failure(f"{name}: the caption of counter {i} shows no ink")
            # Its first letter inside the view (a view narrower than the design cuts it off).
            first = sum(min(px[point(cx + dx, cy + dy)][:3]) > level for dx in range(0, 8) for dy in range(-7, 8))
            if point(cx, cy)[0] < 0 or first < 2:
                raise Failure(f"{name}: the caption of counter {i} starts outside the view")
        if not danger:
            return
        # In the battle: both sides' colours on the field, between the nameplates and the cards.
        band = [px[x, y][:3] for y in range(point(0, 150)[1], point(0, -140)[1], 2) for x in range(0, width, 2)]
        for colour, what in ((left, "the left side's"), (right, "the right side's")):
            colour = tuple(c * shade for c in colour)
            if sum(all(abs(a - b) <= 6 for a, b in zip(p, colour)) for p in band) < 12:
                raise Failure(f"{name}: the field shows none of {what} colour {colour}")
    # Static: the Skip button clear of the opponent's nameplate and its bar.
    ax, ay = design_centre(overlay, "Action")
    aw, ah = overlay["Action"]["fields"]["Tarq.UISprite"]["width"], overlay["Action"]["fields"]["Tarq.UISprite"]["height"]
    px0, py0 = screen["Nameplate1"]["position"]
    pw, ph = screen["Nameplate1"]["collider"]["size"][:2]
    if abs(ax - px0) < (aw + pw) / 2 and abs(ay - py0) < (ah + ph) / 2 + 20:
        raise Failure("the Skip button lies over the opponent's nameplate")
    return check


def guide_steps(scratch, player, maker, data, sheet, size, language):
    """A new player through every step of both guided battles (GUIDE_STEPS_ROAD) in a window of
    the size and in the language: the step trace is GUIDE_STEPS_TRACE; each battle ends within
    GUIDED_BATTLE_SECONDS of its clock (the battle trace's frames at 1/60 s); every step with a
    hint shows it in a captured frame, one text inside the view and clear of what the step points
    at (guide_step_layout); the HUD's key pixels hold (guide_steps_key_pixels) and two frames
    match their goldens within 1 per channel."""
    width, height = (int(v) for v in size.split("x"))
    chinese = language != "en"
    match, game, web = whole_game_peers(scratch)
    try:
        app, profile = whole_game_data(scratch, maker, data, sheet, web, language)
        config, documents = pair_player(scratch, "a")
        os.makedirs(config)
        lay_vendor_id(app, config, PAIR_DEVICES["a"])
        script = os.path.join(scratch, "road.txt")
        guide_steps_script(script, width, height, chinese)
        capture = os.path.join(scratch, "a")
        process = start_player(
            player, ["--frames", str(GUIDE_STEPS_FRAMES), "--data", app, "--device-profile", profile, "--input", script,
                     "--capture", capture, "--capture-every", str(GUIDE_STEPS_CAPTURE_EVERY), "--frame-time", PAIR_FRAME_TIME,
                     "--random-seed", "7", "--battle-trace", "--size", size],
            capture + ".log", dict(os.environ, XDG_DATA_HOME=documents, XDG_CONFIG_HOME=config))
        log = finish_player(process, capture + ".log", "the player")
    finally:
        web.stop()
        game.stop()
        match.stop()
    lines = log.splitlines()
    steps = [tuple(int(v) for v in line.split()[1:3]) for line in lines if line.startswith("guide-step ")]
    frames = [int(line.split()[1]) for line in lines if line.startswith("guide-step-frame ")]
    if steps != GUIDE_STEPS_TRACE:
        raise Failure(f"the guide steps went {steps}, not {GUIDE_STEPS_TRACE}:\n{log[-3000:]}")
    battles = [int(line.split()[-1]) for line in lines if line.startswith("battle-hash ")]
    if len(battles) != 2 or any(n / 60 > GUIDED_BATTLE_SECONDS for n in battles):
        raise Failure(f"the guided battles ran {[round(n / 60) for n in battles]} s of their clocks, not two within "
                      f"{GUIDED_BATTLE_SECONDS} s")
    hint = prefab_objects("GuideOverlay")["Hint"]["fields"]["Tarq.UILabel"]
    key_pixels = guide_steps_key_pixels(width, height)
    wrapped = 0
    for i, step in enumerate(steps):
        if step not in GUIDE_STEP_TARGETS:
            continue
        # The last capture inside the step before the road's next input (the frame count leads
        # the capture's number by a few frames; a round's hint and the details show late in their
        # steps, and the first card's click hides its hint before the step ends).
        end = frames[i + 1] - 5 if i + 1 < len(steps) else GUIDE_STEPS_FRAMES
        answer = next((f for f, _ in GUIDE_STEPS_ROAD if f > frames[i]), GUIDE_STEPS_FRAMES)
        end = min(end, answer - 1)
        shown = [n for n in range(GUIDE_STEPS_CAPTURE_EVERY, GUIDE_STEPS_FRAMES + 1, GUIDE_STEPS_CAPTURE_EVERY)
                 if frames[i] + 10 <= n <= end]
        if not shown:
            raise Failure(f"no captured frame shows guide {step[0]}'s step {step[1]} (frames {frames[i]} to {end})")
        path = os.path.join(capture, f"frame_{shown[-1]:06d}.png")
        name = f"guide {step[0]} step {step[1]} at {size} ({language})"
        image = Image.open(path).convert("RGB")
        if image.size != (width, height):
            raise Failure(f"{name}: the frame is {image.size}")
        guide_step_layout(image, name, step, hint, width, height)
        hint_near_targets(image, name, step, hint, width, height)
        hint_beside_target(image, name, step, hint, width, height)
        markers_end_on_targets(image, name, step, width, height)
        # The road answers the step with a tap on the mask, or with a card or a button.
        tapped = next(a for f, a in ((GUIDE_STEPS_PLAY, "Play"),) + GUIDE_STEPS_ROAD + ((GUIDE_STEPS_FRAMES, None),)
                      if f > frames[i]) == "tap"
        guide_steps_tap_prompt(image, name, hint, tapped)
        if step in GUIDE_STEPS_HOME:
            expect_design_points(image, name, home_spot_points())
            hint_clear_of_page_buttons(image, name, hint, "HomePage")
            hint_names_its_button(image, name, step, hint, language)
        wrapped += hint_lines_centred(image, name, hint)
        if step in GUIDE_STEPS_ENDS:
            banner_above_units(image, name, hint, width, height)
        if step in GUIDE_STEPS_LEADERS_CLEAR:
            hint_clear_of_leaders(image, name, hint)
        if step in GUIDE_STEPS_NAMED_BASES:
            named_base_in_view(image, name, GUIDE_STEPS_NAMED_BASES[step])
        if step in ((1001, 6), (1002, 2001)):
            key_pixels(image, name, step == (1002, 2001))
        if step in GUIDE_STEPS_GOLDENS:
            pair_golden(path, f"guide_steps_{step[0]}_{step[1]}_{size}_{language}",
                        lambda image, name, danger=step == (1002, 2001): key_pixels(image, name, danger))
    if not wrapped and language == "en":
        # English wraps a hint at every size (the own base's at the least).
        raise Failure(f"at {size} ({language}) no hint wrapped into lines: their centring went unseen")
    guide_steps_chosen_cards(capture, steps, frames, width, height, f"at {size} ({language})")


def hint_rows(image, hint):
    """The hint's lines in the frame: (x0, x1, y0, y1) of each band of rows holding its ink,
    bands split by an empty row."""
    mask = hint_mask(image, hint)
    box = mask.getbbox()
    if not box:
        return []
    bits = mask.load()
    rows = [y for y in range(box[1], box[3]) if any(bits[x, y] for x in range(box[0], box[2]))]
    lines = []
    for y0, y1 in runs_of(rows, 1):
        xs = [x for x in range(box[0], box[2]) if any(bits[x, y] for y in range(y0, y1 + 1))]
        lines.append((xs[0], xs[-1], y0, y1))
    return lines


def hint_lines_centred(image, name, hint):
    """A hint wrapped into lines shows each line centred under the one above (not flush with its
    right or left edge): the lines' middles within a twentieth of the font's size."""
    lines = [line for line in hint_rows(image, hint) if line[3] - line[2] >= 0.3 * hint["fontSize"] * view_scale(*image.size)]
    if len(lines) < 2:
        return False
    middles = [(x0 + x1) / 2 for x0, x1, _, _ in lines]
    if max(middles) - min(middles) > 0.05 * hint["fontSize"] * view_scale(*image.size) + 2:
        raise Failure(f"{name}: the hint's lines {lines} are not centred under one another (middles {middles})")
    return True


def hint_reads(image, name, hint, text):
    """The hint's one line of ink as wide as `text` in the UI font at the hint's size (within 8 %
    and 3 pixels): it says that text, not another."""
    lines = hint_rows(image, hint)
    got = max((x1 - x0 + 1 for x0, x1, _, _ in lines), default=0)
    want = text_width(text, hint["fontSize"], 480 * view_scale(*image.size))
    if abs(got - want) > max(3.0, 0.08 * want):
        raise Failure(f"{name}: the hint's ink is {got} px wide, not the {want:.0f} px of {text!r}")


def hint_clear_of_page_buttons(image, name, hint, page):
    """The hint's ink, outline and all, clear of every button of the page beneath the dimmed mask
    (their words stay readable): the page's objects with a button, from the prefab's numbers; the
    chest slots' buttons show only over a chest, which the guides' new accounts have none of."""
    width, height = image.size
    k = view_scale(width, height)
    box = hint_box(image, hint)
    outline = hint["effectOffset"]["x"] * k
    objects = prefab_objects(page)
    chests = {o["fields"]["Game.ChestSlot"]["chestButton"][1:].partition(":")[0]
              for o in objects.values() if "Game.ChestSlot" in o.get("fields", {})}
    for obj, o in objects.items():
        if "Tarq.UIButton" not in o.get("components", []) or "Tarq.UISprite" not in o.get("fields", {}) or obj in chests:
            continue
        x, y = design_centre(objects, obj)
        w, h = o["fields"]["Tarq.UISprite"]["width"], o["fields"]["Tarq.UISprite"]["height"]
        rx0, ry0, rx1, ry1 = screen_rect((x - w / 2, y - h / 2, x + w / 2, y + h / 2), width, height)
        if box[0] - outline < rx1 and rx0 < box[2] + outline and box[1] - outline < ry1 and ry0 < box[3] + outline:
            raise Failure(f"{name}: the hint {box} lies over the {obj} button of the {page} {(rx0, ry0, rx1, ry1)}")


def hint_names_its_button(image, name, step, hint, language):
    """The home steps' hint says the word of the button it points at (the play button's label),
    and the frame shows that hint."""
    entry = next(s["entry"] for s in guide_steps_table()[step[0]]["steps"] if s["step"] == step[1])
    key = next(op[4] for op in entry if op[0] == "hint")
    label = prefab_objects("HomePage")["PlayLabel"]["fields"]["Tarq.UILocalize"]["key"]
    text, word = local_text(key, language), local_text(label, language)
    if word not in text:
        raise Failure(f"{name}: the hint {text!r} does not name the button it points at, {word!r}")
    hint_reads(image, name, hint, text)


# The cards the road chooses while a guide waits, and the steps that follow at once: battle 1's
# lifted fifth card (its exit puts the card back and re-enables the battle screen), battle 2's
# seventh card (the battle halted).
GUIDE_STEPS_CHOICES = (((1001, 15), (4, 6)), ((1002, 8), (6, 11)))


def guide_steps_chosen_cards(capture, steps, frames, width, height, where):
    """The chosen card is selected at once: in the first capture of the step after the choice the
    selection frame's left edge (its SVG's stroke colour, 2 pixels in from the sprite's edge) runs
    beside the chosen card, and not beside the bar's first card."""
    screen = prefab_objects("BattleScreen")
    frame = screen["Selection"]["fields"]["Tarq.UISprite"]
    with open(os.path.join(SHEET_DIR, next(s["source"] for a in loopback.P.sheet["sprites"]["atlases"]
                                           for s in a["sprites"] if s["name"] == "selection"))) as f:
        stroke = re.search(r'stroke="#([0-9a-fA-F]{6})"', f.read()).group(1)
    yellow = tuple(int(stroke[i:i + 2], 16) for i in (0, 2, 4))
    bar_y = screen["CardBar"]["position"][1]
    k = view_scale(width, height)
    for step, (chosen, n) in GUIDE_STEPS_CHOICES:
        begun = frames[steps.index(step)]
        shot = next(f for f in range(GUIDE_STEPS_CAPTURE_EVERY, GUIDE_STEPS_FRAMES + 1, GUIDE_STEPS_CAPTURE_EVERY) if f >= begun + 10)
        image = Image.open(os.path.join(capture, f"frame_{shot:06d}.png")).convert("RGB")
        px = image.load()

        def edge(i):
            x = guide_card_x(i, n, width, height, step[0] == GUIDE_STEPS_BAR_REOPENED[0]) - frame["width"] / 2 + 2
            return px[int(round(width / 2 + k * x)), int(round(height / 2 - k * bar_y))]
        name = f"guide {step[0]} step {step[1]} {where}, frame {shot}"
        near = lambda p: all(abs(a - b * m) <= 12 for a, b, m in zip(p, yellow, [p[0] / yellow[0]] * 3)) and p[0] > 0.6 * yellow[0]
        if not near(edge(chosen)):
            raise Failure(f"{name}: beside the chosen card {chosen} the selection frame is {edge(chosen)}, not its {yellow}")
        if near(edge(0)):
            raise Failure(f"{name}: the selection frame still runs beside the first card ({edge(0)})")


def no_black_units(key_pixels):
    """The key pixels, and no pure black in the band of the field where the units walk (design y
    130 to -60): early in a battle no unit has died, and only a dying unit's sprite is black."""
    def check(image, name):
        key_pixels(image, name)
        px = image.load()
        black = [(x, y) for y in range(240 - 130, 240 + 60) for x in range(image.size[0]) if px[x, y][:3] == (0, 0, 0)]
        if black:
            raise Failure(f"{name}: {len(black)} pixels of the field are drawn black, the first at {black[0]}")
    return check


def guided_pointer_in_motion():
    """The pixels the step-0 pointer's tween sweeps over, around the play button's point: the
    guide begins once the home page's requests are answered, a few frames apart from run to run,
    so the pointer stands a little further on or back there; the rest of the frame is locked."""
    x, y = design_centre(prefab_objects("HomePage"), "Play")
    left, top = 320 + x - 70, 240 - y - 60

    def skip(px, py):
        return left <= px <= left + 140 and top <= py <= top + 130
    return skip


# --- the local servers in their live mode ---------------------------------------------------------

# A new player's road at 1/60 s a frame: Start, Guest, and the home page under the first guide's
# step 0 after its first visit (the naming and day 1's daily reward; the demo road's taps and frames).
LIVE_FRAMES = demo_road.FIRST_GUIDE


class LocalServers:
    """The local servers on a state folder, started here and stopped by a termination signal; the
    lines they log are read from their standard output's file."""

    def __init__(self, scratch, state, web_port=0, extra=()):
        certs = loopback.CERTS[scratch]
        self.out = os.path.join(scratch, f"servers-{len(os.listdir(scratch))}.out")
        with open(self.out, "w") as out:
            self.process = subprocess.Popen(
                ["/usr/bin/python3", os.path.join(LOCAL_SERVERS, "local_servers.py"), "--state", state,
                 "--cert", certs[1], "--key", certs[2], "--web-port", str(web_port), *extra], stdout=out,
                stderr=subprocess.STDOUT)
        self.wait_for(lambda line: line.startswith("ready "))
        _, self.configuration, self.remote = self.lines()[0].split()

    def lines(self):
        with open(self.out, encoding="utf-8") as f:
            return f.read().splitlines()

    def entries(self, server):
        """The logged entries of one server (game, match or web) as JSON."""
        return [json.loads(line.split(" ", 1)[1]) for line in self.lines() if line.startswith(server + " ")]

    def wait_for(self, predicate):
        deadline = time.monotonic() + RUN_LIMIT  # only ends a run gone wrong
        while not any(predicate(line) for line in self.lines()):
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise Failure("the local servers never logged the line:\n" + "\n".join(self.lines()[-20:]))
            time.sleep(0.05)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
        status = self.process.wait(RUN_LIMIT)
        if status != 0:
            raise Failure(f"the local servers ended with {status} on SIGTERM:\n" + "\n".join(self.lines()[-20:]))
        # The real game's reports stay within what the field allows, however fast its run.
        implausible = [e for e in self.entries("match") if "implausible_report" in e]
        if implausible:
            raise Failure(f"the match server found the game's reports past what the field allows: {implausible[:3]}")


def live(scratch, player, maker, data, sheet):
    """The live servers with no scenario and no cue: a new player's Start and Guest reach the home
    page, whose frame under the first guide's step 0 shows the home page's fills (key pixels from
    the prefabs' and the sheet's numbers); the servers logged the configuration request, the
    remote configuration's asked in the device's language (English under the C locale), the
    guest's connection and its account. After the servers' restart on the same state folder, the
    same preference store's Start connects at once, to the same account: no new one is made."""
    loopback.CERTS[scratch] = loopback.make_certificates(scratch)
    state = os.path.join(scratch, "state")
    servers = LocalServers(scratch, state)
    try:
        app = game_data.make(maker, data, sheet, os.path.join(scratch, "game"), servers.configuration, servers.remote)
        game_data.write_profile(os.path.join(scratch, "game"), loopback.CERTS[scratch][0])
        profile = os.path.join(scratch, "game", "profile.json")
        script = os.path.join(scratch, "road.txt")
        with open(script, "w") as f:
            f.write(demo_road.script_text(loopback.P.sheet))
        documents, config = os.path.join(scratch, "documents"), os.path.join(scratch, "config")
        os.makedirs(documents)
        os.makedirs(config)
        capture = os.path.join(scratch, "first")
        # The device's messages follow the C locale (the profile names no language), as a shell's
        # often do: the remote configuration asks in English.
        environment = {k: v for k, v in os.environ.items() if k not in ("LC_ALL", "LC_MESSAGES")}
        environment.update(XDG_DATA_HOME=documents, XDG_CONFIG_HOME=config, LANG="C.UTF-8")
        run_player(player, ["--frames", str(LIVE_FRAMES), "--data", app, "--device-profile", profile, "--input", script,
                            "--capture", capture, "--capture-every", str(LIVE_FRAMES), "--frame-time", demo_road.FRAME_TIME,
                            demo_road.AWAIT], capture + ".log", environment)
        frame = os.path.join(capture, f"frame_{LIVE_FRAMES:06d}.png")
        guided_key_pixels("step0")(Image.open(frame).convert("RGB"), "the live home page")
        paths = [(e.get("method"), e.get("path")) for e in servers.entries("web")]
        config_path = loopback.urllib.parse.urlsplit(servers.configuration).path
        if ("POST", config_path) not in paths:
            raise Failure(f"the web API logged no configuration request: {paths}")
        remote_path = loopback.urllib.parse.urlsplit(servers.remote).path
        languages = [dict(e.get("query", [])).get("lang") for e in servers.entries("web") if e.get("path") == remote_path]
        if languages != [["English"]]:
            raise Failure(f"the remote configuration was asked for with the languages {languages}, not the device's English")
        signed = [e["account"] for e in servers.entries("game") if "account" in e]
        if len(signed) != 1:
            raise Failure(f"the game server signed in {signed}, not one guest")
        account = signed[0]
    finally:
        servers.stop()
    if not any(line.startswith("servers ") and "stopping" in line for line in servers.lines()):
        raise Failure("the servers logged no stop on SIGTERM")
    if list(loopback.stored_accounts(state)) != [account]:
        raise Failure("the state folder does not hold the one guest account")
    # The restart on the web API's port of before (the data folder's configuration address): the
    # title's Start alone, over the same preference store.
    web_port = loopback.urllib.parse.urlsplit(servers.configuration).port
    servers = LocalServers(scratch, state, web_port)
    try:
        if loopback.urllib.parse.urlsplit(servers.configuration).port != web_port:
            raise Failure(f"the restarted web API is not on its port of before ({servers.configuration})")
        with open(script, "w") as f:
            f.write("\n".join(demo_road.script_text(loopback.P.sheet).splitlines()[:2]) + "\n")  # the Start tap
        capture = os.path.join(scratch, "again")
        run_player(player, ["--frames", "300", "--data", app, "--device-profile", profile, "--input", script,
                            "--frame-time", demo_road.FRAME_TIME, demo_road.AWAIT],
                   capture + ".log", environment)
        servers.wait_for(lambda line: line.startswith("game ") and '"account"' in line)
        signed = [e["account"] for e in servers.entries("game") if "account" in e]
        if signed != [account]:
            raise Failure(f"after the restart the game server signed in {signed}, not the kept {account}")
    finally:
        servers.stop()


# --- a person at the window: a real window under Xvfb against the live local servers --------------
# The default window (1024 x 768: design (x, y) at (512 + 1.6 x, 384 - 1.6 y)), its clicks and keys
# put into the window system's queue by the input's window lines, on the fixed frame time with
# each frame awaiting the answers asked for. Frames are captured every 100.
WINDOW_SIZE = (1024, 768)
WINDOW_TYPED, WINDOW_RETYPED = "gestx", "guest@example.org"
# Letters beyond ASCII a typed name holds (Latin-1, Latin Extended-A, Greek, Cyrillic, Hebrew) and
# an emoji, which no face of the UI font has: it draws as the replacement character.
WINDOW_ACCENTED = "Zo\u00eb \u0141\u00e9a \u03a9\u03bc \u0416 \u05e9\u05dc\u05d5\u05dd \U0001F600"
# The new guest's first visit (a random name confirmed, day 1's daily reward claimed and its popup
# closed) comes before the first guide: its frames after the Guest tap.
WINDOW_FIRST_VISIT = ((880, "NameEntryScreen", "NameRandom"), (920, "NameEntryScreen", "NameConfirm"),
                      (1000, "DailyRewardScreen", "DailyClaim"), (1080, "RewardPopup", "Close"))
WINDOW_SHIFT = 300
WINDOW_FRAMES = 1100 + WINDOW_SHIFT
WINDOW_CAPTURES = {"typed": 300, "accented": 400, "cancelled": 500, "retyped": 600, "chooser": 800,
                   "guide": 1000 + WINDOW_SHIFT, "battle": 1100 + WINDOW_SHIFT}


class Skipped(Exception):
    pass


class Xvfb:
    """An X server of the check's own on a free display (Xvfb picks it and names it on a pipe)."""

    def __init__(self, log):
        binary = shutil.which("Xvfb")
        if not binary:
            raise Skipped("no Xvfb to open a window on (bash scripts/install-deps.sh installs xvfb)")
        read, write = os.pipe()
        self.log = open(log, "w")
        self.process = subprocess.Popen([binary, "-displayfd", str(write), "-screen", "0", "1280x1024x24", "-nolisten",
                                         "tcp"], pass_fds=(write,), stdout=self.log, stderr=subprocess.STDOUT)
        os.close(write)
        named = b""
        with os.fdopen(read, "rb") as pipe:
            while not named.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    break
                named += chunk
        if not named.strip().isdigit():
            self.stop()
            raise Failure(f"Xvfb named no display (see {log})")
        self.display = ":" + named.decode().strip()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
        self.process.wait(RUN_LIMIT)
        self.log.close()


def run_at_window(player, arguments, xvfb, documents, config, log, what):
    """The player with the arguments in a window on the X server, its own folders and runtime
    folder, its output in the log; the log's text once it ended by itself with 0 and its window."""
    environment = {k: v for k, v in os.environ.items() if k not in ("WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
    environment = with_own_runtime_folder(dict(environment, DISPLAY=xvfb.display, XDG_DATA_HOME=documents,
                                               XDG_CONFIG_HOME=config), log)
    with open(log, "w") as out:
        try:
            status = subprocess.run([player, *arguments], stdout=out, stderr=subprocess.STDOUT, timeout=RUN_LIMIT,
                                    env=environment).returncode
        except subprocess.TimeoutExpired:
            raise Failure(f"{what} passed its time limit")
    with open(log, errors="replace") as f:
        text = f.read()
    if status != 0 or "window creation failed" in text:
        raise Failure(f"{what} ended with {status}:\n{text[-3000:]}")
    return text


def window_point(point):
    x, y = point
    scale = WINDOW_SIZE[1] / 480
    return WINDOW_SIZE[0] / 2 + scale * x, WINDOW_SIZE[1] / 2 - scale * y


def window_script():
    """Start; the chooser's E-mail; the address field clicked, "gestx" typed and its x taken back
    with Backspace; Ctrl+A and the accented text typed over it, Shift+Enter (a one-line field takes
    no new line: Done); the field clicked again, more typed and Escape (Cancel: the text it began
    with); clicked, Ctrl+A and the address typed over it, Enter (Done) and Next (the look-up);
    Escape (the form's back button: the choices again); Guest; the name entry's random name and OK,
    the daily reward's Claim and its popup's close; the first guide's Play."""
    title = {o["name"]: o for o in loopback.P.sheet["scenes"]["scenes"][0]["objects"]}
    chooser, home = prefab_objects("LoginChooserScreen"), prefab_objects("HomePage")

    def click(frame, point):
        x, y = window_point(point)
        return f"{frame} window click {x:.0f} {y:.0f}\n"
    return (click(10, title["Start"]["position"][:2]) + click(200, design_centre(chooser, "Email"))
            + click(260, design_centre(chooser, "Account")) + f'280 window type "{WINDOW_TYPED}"\n'
            + "286 window key backspace\n" + "310 window key ctrl+a\n" + f'316 window type "{WINDOW_ACCENTED}"\n'
            + "330 window key shift+return\n" + click(410, design_centre(chooser, "Account"))
            + '420 window type " junk"\n' + "430 window key escape\n"
            + click(510, design_centre(chooser, "Account")) + "520 window key ctrl+a\n"
            + f'526 window type "{WINDOW_RETYPED}"\n'
            + "620 window key return\n" + click(640, design_centre(chooser, "Submit")) + "740 window key escape\n"
            + click(820, design_centre(chooser, "Guest"))
            + "".join(click(frame, design_centre(prefab_objects(prefab), name)) for frame, prefab, name in WINDOW_FIRST_VISIT)
            + click(1010 + WINDOW_SHIFT, design_centre(home, "Play")))


def label_ink(image, objects, field, label, columns_only=False):
    """The columns of a field's label box that hold ink (a pixel away from the field's fill by more
    than 60 in a channel), 10 design pixels in from its sides (the field's sliced edges reach into
    the box there): their first and last x, or None (or every such column, in order)."""
    fill = svg_fill(objects[field]["fields"]["Tarq.UISprite"]["spriteName"])
    box = objects[label]["fields"]["Tarq.UILabel"]
    x, y = design_centre(objects, field)
    left, top = design_point(image, x - box["width"] / 2 + 10, y + box["height"] / 2)
    right, bottom = design_point(image, x + box["width"] / 2 - 10, y - box["height"] / 2)
    px = image.load()
    columns = [i for i in range(left, right) if any(max(abs(a - b) for a, b in zip(px[i, j], fill)) > 60
                                                     for j in range(top, bottom))]
    if columns_only:
        return columns
    return (columns[0], columns[-1]) if columns else None


def font_coverage(file, face):
    """The code points a font face has glyphs for, as fontconfig reads them."""
    out = subprocess.run(["fc-query", "-i", str(face), "--format=%{charset}", file], capture_output=True, text=True,
                         check=True).stdout
    covered = set()
    for part in out.split():
        first, _, last = part.partition("-")
        covered.update(range(int(first, 16), int(last or first, 16) + 1))
    return covered


def text_width(text, font_size, view_height=None):
    """The ink width of a text in the UI font, in the window's pixels: the font is baked at its
    pixel size and a label draws it at its font size over the bake's line height (FreeType's),
    the UI root's scale on top; the model the typed field's ink is held to. A character the first
    face lacks comes from the first fallback face that has it, one that none has is the
    replacement character (U+FFFD); the pen moves by each glyph's whole-pixel advance."""
    from PIL import ImageFont
    font = next(f for f in loopback.P.sheet["sprites"]["fonts"] if f["name"] == "NotoSansCJK")
    faces = [(f["file"], f["face"]) for f in [font] + font.get("fallbacks", [])]
    loaded = [(ImageFont.truetype(file, font["size"], index=face), font_coverage(file, face)) for file, face in faces]
    first = loaded[0][0]
    if all(ord(c) in loaded[0][1] for c in text):
        left, _, right, _ = first.getbbox(text)
    else:
        # Each character's face; the ink from the first's left edge to the last's right edge.
        pen, left, right = 0.0, None, None
        for c in text:
            code = ord(c) if any(ord(c) in covered for _, covered in loaded) else 0xFFFD
            face = next(f for f, covered in loaded if code in covered)
            box = face.getbbox(chr(code))
            if box[2] > box[0]:
                left = pen + box[0] if left is None else left
                right = pen + box[2]
            pen += round(face.getlength(chr(code)))
    return (right - left) * font_size / first.font.height * (view_height or WINDOW_SIZE[1]) / 480


def window_field_checks(text, tolerance=0.04, editing=True):
    """The chooser's e-mail form with the address field holding `text`: the form's fills (as the
    e-mail road's state 0), while it is edited the caret at the text's end (the keyboard editor's
    caret after typing: a thin column of light ink standing clear of the text, most of the font's
    size tall), and the text's ink left of it centred on the field, as wide as the text in the UI
    font within 4 % (or the tolerance given) and 3 pixels (the x taken back, the retyped address in
    place of what Ctrl+A selected: "gest" + the address would be a fifth wider)."""
    objects = prefab_objects("LoginChooserScreen")
    form = email_form_key_pixels(0)
    size = objects["AccountText"]["fields"]["Tarq.UILabel"]["fontSize"]

    def check(image, name):
        form(image, name)
        columns = label_ink(image, objects, "Account", "AccountText", columns_only=True)
        # The caret: the columns at the ink's right end lit over four fifths of the font's height
        # in the window's pixels (no letter of the text stands that tall that far right), 2 design pixels wide.
        px = image.load()
        fx, fy = design_centre(objects, "Account")
        box = objects["AccountText"]["fields"]["Tarq.UILabel"]
        top, bottom = design_point(image, fx, fy + box["height"] / 2)[1], design_point(image, fx, fy - box["height"] / 2)[1]
        tall = 0.8 * size * WINDOW_SIZE[1] / 480
        caret = []
        for x in reversed(columns if editing else []):
            if sum(1 for y in range(top, bottom) if min(px[x, y]) >= 150) < tall or (caret and x != caret[-1] - 1):
                break
            caret.append(x)
        if editing and (not caret or len(caret) > 2 * WINDOW_SIZE[1] / 480 + 1 or caret[0] != columns[-1]):
            raise Failure(f"{name}: no caret at the end of the field's text (ink columns {columns[:1]} to {columns[-1:]})")
        text_columns = [c for c in columns if c < caret[-1]] if editing else columns
        if not text_columns:
            raise Failure(f"{name}: the address field shows no text")
        ink = (text_columns[0], text_columns[-1])
        want = text_width(text, size)
        width, middle = ink[1] - ink[0] + 1, (ink[0] + ink[1]) / 2
        centre = design_point(image, *design_centre(objects, "Account"))[0]
        if abs(width - want) > tolerance * want + 3:
            raise Failure(f"{name}: the field's ink is {width} pixels wide, not the {want:.0f} of {text!r}")
        if abs(middle - centre) > 4:
            raise Failure(f"{name}: the field's ink is centred on x {middle}, not the field's {centre}")
    return check


def window_road(scratch, player, maker, data, sheet):
    """A new player at the default window under an X server of its own, against the live local
    servers, every click and key through the window system's queue: the title's Start, the
    chooser's E-mail, the address typed ("gestx", Backspace), selected whole with Ctrl+A and typed
    over, Enter and Next, which looks the address up at the web API; Escape back to the choices,
    Guest, the home page under the first guide's step 0 and its Play, which starts the guided
    battle. The frames' key pixels come from the prefabs' and the sheet's numbers, the typed
    field's ink from the UI font's widths."""
    xvfb = Xvfb(os.path.join(scratch, "xvfb.log"))
    loopback.CERTS[scratch] = loopback.make_certificates(scratch)
    servers = LocalServers(scratch, os.path.join(scratch, "state"))
    try:
        app = game_data.make(maker, data, sheet, os.path.join(scratch, "game"), servers.configuration, servers.remote)
        game_data.write_profile(os.path.join(scratch, "game"), loopback.CERTS[scratch][0])
        script = os.path.join(scratch, "road.txt")
        with open(script, "w", encoding="utf-8") as f:
            f.write(window_script())
        documents, config = os.path.join(scratch, "documents"), os.path.join(scratch, "config")
        os.makedirs(documents)
        os.makedirs(config)
        capture, log = os.path.join(scratch, "frames"), os.path.join(scratch, "window.log")
        text = run_at_window(player, ["--frames", str(WINDOW_FRAMES), "--data", app, "--device-profile",
                                      os.path.join(scratch, "game", "profile.json"), "--input", script, "--capture",
                                      capture, "--capture-every", "100", "--frame-time", "0.0166667", "--await-answers",
                                      "--battle-trace"], xvfb, documents, config, log, "the window run")
        looked_up = [e for e in servers.entries("web") if e.get("fields") == ["type", "email"]]
        signed = [e["account"] for e in servers.entries("game") if "account" in e]
    finally:
        servers.stop()
        xvfb.stop()
    frame = {k: Image.open(os.path.join(capture, f"frame_{v:06d}.png")).convert("RGB") for k, v in WINDOW_CAPTURES.items()}
    for name, image in frame.items():
        if image.size != WINDOW_SIZE:
            raise Failure(f"the {name} frame is {image.size}, not the default window's {WINDOW_SIZE}")
    window_field_checks(WINDOW_TYPED[:-1])(frame["typed"], "the typed address, its last letter taken back")
    # Every letter drawn (a dropped word or an emoji left out would be a tenth narrower), on one
    # line at the label's size after Shift+Enter, which ends the one-line field's editing.
    window_field_checks(WINDOW_ACCENTED, 0.06, editing=False)(frame["accented"], "the accented text after Shift+Enter")
    objects = prefab_objects("LoginChooserScreen")
    x, y = design_centre(objects, "Account")
    box = objects["AccountText"]["fields"]["Tarq.UILabel"]
    field = (*design_point(frame["accented"], x - box["width"] / 2, y + box["height"] / 2),
             *design_point(frame["accented"], x + box["width"] / 2, y - box["height"] / 2))
    if frame["cancelled"].crop(field).tobytes() != frame["accented"].crop(field).tobytes():
        raise Failure("Escape did not put back the field's text the editing began with")
    window_field_checks(WINDOW_RETYPED)(frame["retyped"], "the address typed over the whole selection")
    if not looked_up:
        raise Failure(f"Next sent the web API no e-mail look-up: {servers.entries('web')}")
    chooser_key_pixels(False)(frame["chooser"], "the choices again after Escape")
    if len(signed) != 1:
        raise Failure(f"the game server signed in {signed}, not one guest")
    guided_key_pixels("step0")(frame["guide"], "the home page under the first guide's step 0")
    if not re.search(r"^battle-start ", text, re.M):
        raise Failure(f"the guide's Play started no battle:\n{text[-3000:]}")


class XClient:
    """A client of the X server of its own (libX11 and the XTest extension through ctypes), for
    what a desktop does that the window's own queue cannot: a window of another program taking the
    keyboard focus, and a click that gives the game's window the focus as a click-to-focus
    window manager does (the focus first, the button right behind it)."""

    def __init__(self, display):
        import ctypes
        self.ct = ctypes
        try:
            self.x11, self.xtst = ctypes.CDLL("libX11.so.6"), ctypes.CDLL("libXtst.so.6")
        except OSError as missing:
            raise Skipped(f"no libX11 or libXtst to act at the window ({missing})")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XCreateSimpleWindow.restype = ctypes.c_ulong
        self.x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 2 + \
            [ctypes.c_uint] * 3 + [ctypes.c_ulong] * 2
        for name in ("XMapRaised", "XSetInputFocus", "XFlush", "XSync", "XQueryTree", "XGetGeometry", "XFree",
                     "XTranslateCoordinates", "XCloseDisplay"):
            getattr(self.x11, name).restype = ctypes.c_int
        self.x11.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
        self.x11.XMapRaised.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.POINTER(ctypes.c_ulong)] * 2 + \
            [ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)), ctypes.POINTER(ctypes.c_uint)]
        self.x11.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong)] + \
            [ctypes.POINTER(ctypes.c_int)] * 2 + [ctypes.POINTER(ctypes.c_uint)] * 4
        self.x11.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                                   ctypes.c_int, ctypes.POINTER(ctypes.c_int),
                                                   ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong)]
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                                   ctypes.c_ulong]
        self.xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.display = self.x11.XOpenDisplay(display.encode())
        if not self.display:
            raise Failure(f"no connection to the X server {display}")
        self.root = self.x11.XDefaultRootWindow(self.display)

    def window_sized(self, size):
        """The top-level window of the size (the game's, the only one of the server's), or None."""
        ct = self.ct
        root, parent, children, count = ct.c_ulong(), ct.c_ulong(), ct.POINTER(ct.c_ulong)(), ct.c_uint()
        self.x11.XQueryTree(self.display, self.root, ct.byref(root), ct.byref(parent), ct.byref(children), ct.byref(count))
        found = None
        for i in range(count.value):
            at_root, x, y = ct.c_ulong(), ct.c_int(), ct.c_int()
            width, height, border, depth = ct.c_uint(), ct.c_uint(), ct.c_uint(), ct.c_uint()
            if self.x11.XGetGeometry(self.display, children[i], ct.byref(at_root), ct.byref(x), ct.byref(y), ct.byref(width),
                                     ct.byref(height), ct.byref(border), ct.byref(depth)) and \
                    (width.value, height.value) == size:
                found = children[i]
        if children:
            self.x11.XFree(children)
        return found

    def other_window_takes_focus(self):
        """A window of another program, mapped and given the keyboard focus."""
        other = self.x11.XCreateSimpleWindow(self.display, self.root, 0, 0, 200, 200, 0, 0, 0)
        self.x11.XMapRaised(self.display, other)
        self.x11.XSync(self.display, 0)
        self.x11.XSetInputFocus(self.display, other, 1, 0)  # RevertToPointerRoot, CurrentTime
        self.x11.XSync(self.display, 0)

    def move(self, window, x, y):
        ct = self.ct
        sx, sy, child = ct.c_int(), ct.c_int(), ct.c_ulong()
        self.x11.XTranslateCoordinates(self.display, window, self.root, x, y, ct.byref(sx), ct.byref(sy), ct.byref(child))
        self.xtst.XTestFakeMotionEvent(self.display, -1, sx.value, sy.value, 0)
        self.x11.XSync(self.display, 0)

    def focus_and_click(self, window):
        """The window gets the focus and the left button's click in one go, as a click-to-focus
        window manager hands it on."""
        self.x11.XSetInputFocus(self.display, window, 1, 0)
        self.xtst.XTestFakeButtonEvent(self.display, 1, 1, 0)
        self.xtst.XTestFakeButtonEvent(self.display, 1, 0, 0)
        self.x11.XSync(self.display, 0)

    def close(self):
        self.x11.XCloseDisplay(self.display)


# The title at the default window, its frames captured every 10th: the other window takes the
# focus once frame FOCUS_TITLE is drawn, the click on Practice comes once frame FOCUS_AWAY is.
FOCUS_TITLE, FOCUS_AWAY, FOCUS_FRAMES = 60, 120, 400


def window_focus(scratch, player, data):
    """The first click on the game's window while another window has the keyboard focus presses
    as a desktop program's does: a window of another program takes the focus from the title, then
    one click on the title's Practice (the focus and the button together, as a click-to-focus
    window manager passes them) opens the battle type dialog (its key pixels at the window's
    scale)."""
    xvfb = Xvfb(os.path.join(scratch, "xvfb.log"))
    x = None
    capture, log = os.path.join(scratch, "frames"), os.path.join(scratch, "window.log")
    documents, config = os.path.join(scratch, "documents"), os.path.join(scratch, "config")
    os.makedirs(documents)
    os.makedirs(config)
    environment = {k: v for k, v in os.environ.items() if k not in ("WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
    environment = with_own_runtime_folder(dict(environment, DISPLAY=xvfb.display, XDG_DATA_HOME=documents,
                                               XDG_CONFIG_HOME=config), log)
    out = open(log, "w")
    process = subprocess.Popen([player, "--frames", str(FOCUS_FRAMES), "--data", data, "--capture", capture,
                                "--capture-every", "10"], stdout=out, stderr=subprocess.STDOUT, env=environment)

    def drawn(frame):
        deadline = time.monotonic() + RUN_LIMIT  # only ends a run gone wrong
        while not os.path.exists(os.path.join(capture, f"frame_{frame + 10:06d}.png")):
            if process.poll() is not None or time.monotonic() > deadline:
                raise Failure(f"the window run never drew frame {frame}:\n{open(log, errors='replace').read()[-3000:]}")
            time.sleep(0.02)
    try:
        x = XClient(xvfb.display)
        drawn(FOCUS_TITLE)
        window = x.window_sized(WINDOW_SIZE)
        if window is None:
            raise Failure(f"the X server holds no window of the game's {WINDOW_SIZE}")
        scene = {o["name"]: o for o in loopback.P.sheet["scenes"]["scenes"][0]["objects"]}
        practice = Image.new("RGB", WINDOW_SIZE)
        px, py = design_point(practice, *scene["Practice"]["position"][:2])
        x.move(window, px, py)
        x.other_window_takes_focus()
        drawn(FOCUS_AWAY)
        x.focus_and_click(window)
        if process.wait(RUN_LIMIT) != 0:
            raise Failure(f"the window run ended with {process.returncode}:\n{open(log, errors='replace').read()[-3000:]}")
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        out.close()
        if x:
            x.close()
        xvfb.stop()
    last = Image.open(os.path.join(capture, f"frame_{FOCUS_FRAMES:06d}.png")).convert("RGB")
    practice_key_pixels("dialog")(last, "the title after one click on Practice while another window had the focus")


# --- the servers' stop at the window ---------------------------------------------------------------
# A returning player (Ann, P1 of returning_players_book, every guide done) at the default window
# under Xvfb signs in as a guest and waits on her home page; then the servers stop (SIGTERM) or
# die (SIGKILL). Her frame WINDOW_STOP["closed"] waits for the connection's close (the stop's own
# code, or 1006 for a death), the box is up by "box", its one button clicked at "ok" and the
# title alone shows at "title". After a stop that cut a battle of hers short, her sign-in waits
# at "closed" for the rejoin's answer instead, and her home page alone shows at "title".
WINDOW_STOP = {"home": 400, "closed": 410, "box": 560, "ok": 570, "title": 640}
WINDOW_CUT_ROOM = "R7"  # the battle the last stop left running in the store


def window_stop_script(english, awaited):
    title = {o["name"]: o for o in loopback.P.sheet["scenes"]["scenes"][0]["objects"]}
    steps = [("title", 10, ("click", title["Start"]["position"][:2])),
             ("chooser", 200, ("click", chooser_places(not english)["Guest"])),
             ("box", WINDOW_STOP["ok"], ("click", box_button()))]
    lines = screens_script(steps).splitlines(keepends=True)
    return "".join(lines[:2]) + f"{WINDOW_STOP['closed']} await {awaited}\n" + "".join(lines[2:])


def window_stopped(scratch, player, maker, data, sheet):
    """The servers' end as a player at the window meets it: stopped by SIGTERM (in English and on
    a Chinese device) the box over the title says in the player's language that the server has
    stopped; killed (SIGKILL) it says that the connection was lost. Either way one box, whose
    one click leaves the title alone (no second box beneath). A battle of hers that a stop cut
    short (the store left as the stop leaves it) is told at her next sign-in, in English and on a
    Chinese device: one box over her home page saying that it counts for nobody, whose one click
    leaves the home page alone."""
    xvfb = Xvfb(os.path.join(scratch, "xvfb.log"))
    try:
        for name, language, how in (("stopped-en", "en", signal.SIGTERM), ("stopped-zh", "zh-Hans", signal.SIGTERM),
                                    ("killed-en", "en", signal.SIGKILL), ("cut-en", "en", None),
                                    ("cut-zh", "zh-Hans", None)):
            window_stop_run(os.path.join(scratch, name), player, maker, data, sheet, language, how, xvfb)
    finally:
        xvfb.stop()


def window_stop_run(scratch, player, maker, data, sheet, language, how, xvfb):
    """One run of window_stopped: the servers stopped by `how`, or (None) started over a store
    whose last stop cut a battle of Ann and Bob short."""
    os.makedirs(scratch)
    state, book = returning_players_book(scratch, {"a": "Ann", "b": "Bob"})
    if how is None:
        import live_world
        book.keep_value(live_world.RUNNING_KEY, {WINDOW_CUT_ROOM: {"players": ["P1", "P2"]}})
    book.close()
    servers = LocalServers(scratch, state)
    stopped = how == signal.SIGTERM
    told = "battle_cut_short"
    awaited = f'"{told}"' if how is None else \
        f"closed {loopback.P.close_codes['server_stopped'] if stopped else 1006}"
    capture, log = os.path.join(scratch, "frames"), os.path.join(scratch, "frames.log")
    process = None
    try:
        app, _, folders = live_players(scratch, servers, maker, data, sheet)
        config, documents = folders["a"]
        script = os.path.join(scratch, "road.txt")
        with open(script, "w", encoding="utf-8") as f:
            f.write(window_stop_script(language == "en", awaited))
        environment = {k: v for k, v in os.environ.items() if k not in ("WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
        environment = with_own_runtime_folder(dict(environment, DISPLAY=xvfb.display, XDG_DATA_HOME=documents,
                                                   XDG_CONFIG_HOME=config), log)
        out = open(log, "w")
        process = subprocess.Popen([player, "--frames", str(WINDOW_STOP["title"]), "--data", app, "--device-profile",
                                    language_profile(scratch, language), "--input", script, "--capture", capture,
                                    "--capture-every", "10", "--draw-captures-only", "--frame-time", "0.0166667",
                                    "--await-answers"], stdout=out, stderr=subprocess.STDOUT, env=environment)
        process.log_file = out
        await_capture(scratch, process, "frames", WINDOW_STOP["home"])
        if how is not None:
            servers.process.send_signal(how)
            status = servers.process.wait(RUN_LIMIT)
            if status != (0 if stopped else -signal.SIGKILL):
                raise Failure(f"{language}: the servers ended with {status} on {how.name}")
        finish_player(process, log, f"{language}: the window run")
    finally:
        if process and process.poll() is None:
            process.kill()
            process.wait()
            process.log_file.close()
        if servers.process.poll() is None:
            servers.stop()

    def frame(n):
        return Image.open(os.path.join(capture, f"frame_{n:06d}.png")).convert("RGB")
    boxed = frame(WINDOW_STOP["box"])
    if how is None:
        what = f"{language}: the box of the battle the stop cut short"
        rejoins = [(e.get("room"), e.get("told")) for e in servers.entries("game") if "rejoin" in e]
        if rejoins != [(WINDOW_CUT_ROOM, told)]:
            raise Failure(f"{what}: the game server's rejoins {rejoins}")
        message_box_key_pixels(boxed, what)
        reads(boxed, what, "MessageBox", "Text", widest_line("MessageBox", "Text", local_text(told, language)))
        guided_key_pixels("home")(frame(WINDOW_STOP["title"]), f"{language}: the home page after the box's OK")
        return
    what = f"{language}: the box after the servers' {'stop' if stopped else 'death'}"
    key = next(c["text"] for c in loopback.P.sheet["protocol"]["close_codes"] if c["role"] == "server_stopped") \
        if stopped else next(c["text"] for c in loopback.P.sheet["protocol"]["close_texts"] if c["role"] == "connection_lost")
    message_box_key_pixels(boxed, what)
    reads(boxed, what, "MessageBox", "Text", local_text(key, language))
    title_key_pixels(frame(WINDOW_STOP["title"]), f"{language}: the title after the box's OK", named=True)


# --- what the screens' numbers, icons and buttons say, at the window ------------------------------
# A new guest at the default window under Xvfb against the live local servers (its guides laid down
# as done for the account the servers will give it, P1), in English and on a Chinese device, every
# click and key through the window's queue. Each step is (name, frame, action); the frame before
# each action is captured as its step's "before" frame.
SCREENS_ANN_ADDRESS, SCREENS_PASSWORD, SCREENS_CODE = "cat@example.org", "secret-pw", "123456"


def screens_steps(english):
    """The road: Start, Guest, the name entry's random name and OK; the daily reward (its seven
    days) claimed and its popup closed; the home page; the profile and its e-mail button, the
    address typed and looked up (a new one: the code is sent, its button counting down), the
    password and the code typed; Escape twice; the shop, its unit beyond the gems, Buy, the box's
    confirm (which only closes it: the day's reward is claimed, and nothing sells gems) and Escape
    to the shop; the exchange's first offer; the squad; the leaders and the King's details, its
    upgrade above the player's level pressed (the box of what it waits for) and Escape three times;
    the options' language list, Escape (the list closed, the options still open) and the list
    again (in English the second language picked and the list opened again); the home page's
    gift, the share screen; Start, the first mode, the search's Escape (its cancel); the friends
    panel, its Add, an id no player has and Send, the box's Escape."""
    screen = prefab_objects
    home, daily, popup = screen("HomePage"), screen("DailyRewardScreen"), screen("RewardPopup")
    name, profile, panel = screen("NameEntryScreen"), screen("ProfileScreen"), screen("LoginPanel")
    dialog, box, options, menu = screen("PurchaseDialog"), screen("MessageBox"), screen("OptionsScreen"), screen("MatchModeMenu")
    friends, add = screen("FriendsScreen"), screen("AddFriendPanel")
    title = {o["name"]: o for o in loopback.P.sheet["scenes"]["scenes"][0]["objects"]}
    items, _, _, _ = language_list_items()
    lay = collection_layout()
    steps = [("title", 10, ("click", title["Start"]["position"][:2])),
             ("chooser", 200, ("click", chooser_places(not english)["Guest"])),
             ("name", 300, ("click", design_centre(name, "NameRandom"))),
             ("random name", 340, ("click", design_centre(name, "NameConfirm"))),
             ("daily", 430, ("click", design_centre(daily, "DailyClaim"))),
             ("reward", 510, ("click", design_centre(popup, "Close"))),
             ("home", 590, ("click", design_centre(home, "Profile"))),
             ("profile", 670, ("click", design_centre(profile, "EmailLogin"))),
             ("e-mail", 750, ("click", design_centre(panel, "Identifier"))),
             ("typing", 760, ("type", SCREENS_ANN_ADDRESS)), ("typed", 775, ("key", "return")),
             ("looking up", 790, ("click", design_centre(panel, "Submit"))),
             ("new address", 870, ("click", design_centre(panel, "Password"))),
             ("password field", 880, ("type", SCREENS_PASSWORD)), ("password typing", 895, ("key", "return")),
             ("password typed", 930, ("click", design_centre(panel, "Code"))),
             ("code field", 940, ("type", SCREENS_CODE)), ("code typing", 955, ("key", "return")),
             ("code typed", 990, ("key", "escape")), ("panel closed", 1030, ("key", "escape")),
             ("home again", 1070, ("click", design_centre(home, "Shop"))),
             ("shop", 1150, ("click", store_cell(2))),
             ("unit dialog", 1220, ("click", design_centre(dialog, "Buy"))),
             ("gems box", 1300, ("click", box_button())),
             ("box closed", 1340, ("key", "escape")),
             ("after the box", 1380, ("key", "escape")),
             ("shop closed", 1420, ("click", design_centre(home, "Exchange"))),
             ("exchange", 1500, ("click", store_cell(0, "ExchangeScreen", "List", "Offer"))),
             ("exchanged", 1580, ("key", "escape")),
             ("exchange closed", 1620, ("click", design_centre(home, "TeamTab"))),
             ("squad", 1710, ("key", "escape")),
             ("squad closed", 1750, ("click", lay["leader_tab"])),
             ("leaders", 1830, ("click", lay["card"](0, 130, 120, 0))),
             ("king", 1910, ("click", lay["panel"]("CoinsButton"))), ("level box", 1950, ("key", "escape")),
             ("king again", 1990, ("key", "escape")), ("king closed", 2030, ("key", "escape")),
             ("collection closed", 2070, ("click", design_centre(home, "Options"))),
             ("options", 2130, ("click", design_centre(options, "Language"))),
             # Escape over the open list closes the list alone; the list is opened again.
             ("list", 2190, ("key", "escape")), ("list closed", 2230, ("click", design_centre(options, "Language"))),
             ("list shown", 2290, ("click", items[1]))]
    at = 2310
    if english:
        # The second language picked; the list opened again and the same language picked.
        steps += [("chosen", 2360, ("click", design_centre(options, "Language"))), ("list again", 2420, ("click", items[1]))]
        at = 2440
    road = [("options closed", 0, ("key", "escape")), ("home last", 40, ("click", design_centre(home, "Gift"))),
            ("share", 120, ("key", "escape")), ("home battles", 160, ("click", design_centre(home, "Play"))),
            ("modes", 220, ("click", design_centre(menu, "Mode1"))), ("search", 300, ("key", "escape")),
            ("cancelled", 380, ("click", design_centre(home, "Friends"))),
            ("friends", 460, ("click", friends_point(friends, "Add"))), ("add", 520, ("click", design_centre(add, "Input"))),
            ("id field", 530, ("type", SCREENS_UNKNOWN_ID)), ("id typing", 545, ("key", "return")),
            ("id typed", 560, ("click", design_centre(add, "Send"))), ("no such player", 640, ("key", "escape"))]
    return steps + [(name, at + frame, action) for name, frame, action in road]


# An id no player has (the add panel's field takes digits).
SCREENS_UNKNOWN_ID = "999999"
SCREENS_FRAMES = 2440 + 700


def screens_script(steps):
    lines = []
    for _, frame, (kind, value) in steps:
        if kind == "click":
            x, y = window_point(value)
            lines.append(f"{frame} window click {x:.0f} {y:.0f}")
        elif kind == "type":
            lines.append(f'{frame} window type "{value}"')
        else:
            lines.append(f"{frame} window key {value}")
    return "\n".join(lines) + "\n"


def local_text(key, language):
    """A localisation key's text in "en" or "zh-Hans"."""
    return next(t[language] for t in loopback.P.sheet["localisation"]["texts"] if t["key"] == key)


def runs_of(values, gap=None):
    """The runs [first, last] of ascending numbers, each no more than `gap` after the one before
    it (any gap with None)."""
    runs = []
    for v in values:
        if runs and (gap is None or v - runs[-1][1] <= gap):
            runs[-1][1] = v
        else:
            runs.append([v, v])
    return runs


def ink_width(image, box, gap=None):
    """The width in pixels of the ink inside a design box (x, y, width, height about its centre):
    the columns holding a pixel far (over 200 summed over the channels) from the box's commonest
    colour; with `gap` (pixels), only the widest run of such columns no more than `gap` apart (a
    text's glyphs and spaces, not the blur of a frame's edge beside it); 0 without ink."""
    from collections import Counter
    x, y, w, h = box
    left, top = design_point(image, x - w / 2, y + h / 2)
    right, bottom = design_point(image, x + w / 2, y - h / 2)
    px = image.load()
    ground = Counter(px[i, j] for i in range(left, right) for j in range(top, bottom)).most_common(1)[0][0]
    columns = [i for i in range(left, right)
               if any(sum(abs(p - q) for p, q in zip(px[i, j], ground)) > 200 for j in range(top, bottom))]
    return max((last - first + 1 for first, last in runs_of(columns, gap)), default=0)


def reads(image, name, prefab, label, text, dx=0.0, dy=0.0, tolerance=0.08):
    """The label (its prefab's box, moved by dx, dy) shows a text of the UI font's width for `text`
    at the label's font size: the text it should, not another of another length."""
    size = prefab_objects(prefab)[label]["fields"]["Tarq.UILabel"]["fontSize"]
    scale = view_scale(*image.size)
    view = 480 * scale  # the view's height the design's 480 take
    got, want = ink_width(image, label_box(prefab, label, dx, dy), size * scale), text_width(text, size, view)
    # A closing full-width mark (。，！) inks a part of its cell that the faces place apart: the
    # text's ink ends between the glyph before it and the mark's whole cell.
    low = text_width(text[:-1], size, view) if text and 0x3000 <= ord(text[-1]) <= 0x303f or text[-1:] in "，！？" else want
    slack = max(3.0, tolerance * want)
    if not low - slack <= got <= want + slack:
        raise Failure(f"{name}: {prefab}'s {label} holds ink {got} px wide, not the {want:.0f} px of {text!r}")


def widest_line(prefab, label, text):
    """The widest line of `text` wrapped at its words to the label's width, as the label wraps it
    (a text of no spaces is one line)."""
    fields = prefab_objects(prefab)[label]["fields"]["Tarq.UILabel"]
    lines = []
    for word in text.split(" "):
        if lines and text_width(lines[-1] + " " + word, fields["fontSize"], 480) <= fields["width"]:
            lines[-1] += " " + word
        else:
            lines.append(word)
    return max(lines, key=lambda line: text_width(line, fields["fontSize"], 480))


def sprite_at(image, name, prefab, obj, sprite, u, v, what, tint=(1.0, 1.0, 1.0)):
    """The prefab object's sprite shows `sprite` at (u, v) of its source's size, a point of the
    SVG's first shape: that shape's fill (tinted), its own picture there."""
    objects = prefab_objects(prefab)
    x, y = design_centre(objects, obj)
    fields = objects[obj]["fields"]["Tarq.UISprite"]
    source = next(s for a in loopback.P.sheet["sprites"]["atlases"] for s in a["sprites"] if s["name"] == sprite)
    sw, sh = source["size"]
    point = design_point(image, x + (u / sw - 0.5) * fields["width"], y - (v / sh - 0.5) * fields["height"])
    want = tuple(round(c * k) for c, k in zip(svg_fill(sprite), tint))
    got = image.getpixel(point)
    if not all(abs(p - q) <= 3 for p, q in zip(got, want)):
        raise Failure(f"{name}: {what} at {point} is {got}, not {sprite}'s {want}")


def screens_balances():
    """A new guest's coins, gems and friend capacity once day 1's daily reward is paid."""
    guest, day = new_guest(), min(sheet_rows("DailyRewards"), key=lambda row: row["day"])
    paid = {"coins": "currency_a", "gems": "currency_b"}[day["currency"]]
    guest[paid] += day["amount"]
    return guest["currency_a"], guest["currency_b"], guest["friend_capacity"]


def screens_daily_and_home(f, language, say):
    """The daily reward's days each in the currency its row pays (or a unit the guest lacks); the
    home page's level in the player's language, the friends online with their words and icon, its
    shortcuts with their own pictures (not the currencies'): the invitation's gift, the daily
    reward's calendar, the ranking's podium."""
    owned = [int(u) for u in new_guest()["unit_map_b"]]
    for (x, y), colour, what in daily_slot_pictures(owned):
        got = f["daily"].getpixel(design_point(f["daily"], x, y))
        if not all(abs(p - q) <= 3 for p, q in zip(got, colour)):
            raise Failure(f"{language}: the daily screen's {what} is {got}, not {colour}")
    reads(f["home"], language, "HomePage", "SummaryLevel", say("level_format").replace("{0}", "1"))
    reads(f["home"], language, "HomePage", "FriendsOnline", say("home_friends_online").replace("{0}", "0"))
    sprite_at(f["home"], language, "HomePage", "FriendsIcon", "icon_friends", 11, 11, "the friends' icon")
    for obj, sprite, u, v in (("Gift", "icon_daily", 8, 22), ("Calendar", "icon_calendar", 6, 26),
                              ("Ranking", "icon_ranking", 16, 20)):
        sprite_at(f["home"], language, "HomePage", obj, sprite, u, v, f"the {obj} shortcut's picture")


def screens_profile_and_email(f, language, say):
    """The profile's counts each with its caption and own icon, the level bar's caption; the e-mail
    form titled for the account (not "Sign in"), for a new address its code sent and its button
    looking disabled while it counts down, the status following the fields."""
    profile = f["profile"]
    for label, key in (("CounterCaption", "profile_wins"), ("Progress4Caption", "profile_chests_won"),
                       ("Progress5Caption", "profile_days_claimed"), ("LevelCaption", "profile_level_progress")):
        reads(profile, language, "ProfileScreen", label, say(key))
    reads(profile, language, "ProfileScreen", "Progress5", "1")  # the day claimed on the road
    reads(profile, language, "ProfileScreen", "Level", say("level_format").replace("{0}", "1"))
    sprite_at(profile, language, "ProfileScreen", "CounterIcon", "icon_trophy", 16, 8, "the wins' trophy")
    sprite_at(profile, language, "ProfileScreen", "UnitsIcon", "icon_cards", 6, 18, "the collection's cards")
    reads(f["e-mail"], language, "LoginPanel", "Title", say("panel_email_title"))
    sprite_at(f["new address"], language, "LoginPanel", "SendCode", "button_disabled", 32, 5,
              "the counting Send code button", DISABLED_TINT)
    for step, key in (("new address", "panel_password"), ("password typed", "empty_code"), ("code typed", "panel_check")):
        reads(f[step], f"{language} {step}", "LoginPanel", "Status", say(key))


def screens_shop_and_exchange(f, language, say):
    """The shop's unit beyond the gems out of reach, the rest in reach, the dialog's price too; the
    gems box's confirm leaves the dialog, open for another choice (no road to gems is open), and
    Escape closes it onto the shop. The exchange's offers
    beyond the gems out of reach; once the first is exchanged, the line says what it did."""
    coins, gems, capacity = screens_balances()
    shop_reach_pixels(coins, gems, capacity)(f["shop"], f"{language} shop")
    red = sheet_colour("out_of_reach_colour")
    if ink_in(f["unit dialog"], label_box("PurchaseDialog", "Price"), red) < 10:
        raise Failure(f"{language}: the dialog's price of the unit beyond the gems is not out of reach")
    shop_reach_pixels(coins, gems, capacity)(f["after the box"], f"{language} shop after the gems box")
    offers = [row for row in sheet_rows("Shop") if row["kind"] == "exchange"]
    cell = design_centre(prefab_objects("ExchangeScreen"), "Offer")
    for i, offer in enumerate(offers):
        cx, cy = store_cell(i, "ExchangeScreen", "List", "Offer")
        inked = ink_in(f["exchange"], label_box("ExchangeScreen", "OfferPrice", cx - cell[0], cy - cell[1]), red)
        if (inked >= 10) != (offer["gemPrice"] > gems):
            raise Failure(f"{language}: offer {i} of {offer['gemPrice']} gems is inked {inked} out of reach")
    if ink_width(f["exchange"], label_box("ExchangeScreen", "Result")):
        raise Failure(f"{language}: the exchange's result line shows before any exchange")
    reads(f["exchanged"], language, "ExchangeScreen", "Result",
          say("exchange_result").replace("{0}", str(offers[0]["gemPrice"])).replace("{1}", str(offers[0]["amount"])))


def list_highlighted(image):
    """The entries of the open language list drawn highlighted (away from the panel's fill right of
    their short names)."""
    items, list_width, _, _ = language_list_items()
    panel_fill = svg_fill("panel")
    return [i for i, (ix, iy) in enumerate(items)
            if sum(abs(p - q) for p, q in zip(image.getpixel(design_point(image, ix + list_width / 2 - 12, iy)),
                                               panel_fill)) > 30]


def screens_list_and_share(f, language, english_device):
    """The language list opening with the current language highlighted (after a pick, the picked
    one); the share screen's balances with their currencies' icons and its Claim looking disabled
    (no invitation to claim); the level written in Chinese once that is picked."""
    current = 0 if english_device else 1
    if list_highlighted(f["list"]) != [current]:
        raise Failure(f"{language}: the language list opens with {list_highlighted(f['list'])} highlighted, not {current}")
    if english_device and list_highlighted(f["list again"]) != [1]:
        raise Failure(f"the language list after the pick highlights {list_highlighted(f['list again'])}, not the second")
    last = "zh-Hans"  # picked on the English device
    share = f["share"]
    sprite_at(share, last, "QrShareScreen", "QrCounterAIcon", "icon_coins", 6, 16, "the coins' icon")
    sprite_at(share, last, "QrShareScreen", "QrCounterBIcon", "icon_gems", 16, 16, "the gems' icon")
    sprite_at(share, last, "QrShareScreen", "QrClaim", "button_disabled", 32, 5, "the Claim without invitations",
              DISABLED_TINT)
    reads(f["home last"], last, "HomePage", "SummaryLevel", local_text("level_format", last).replace("{0}", "1"))


def screens_roads_home(f, language):
    """Escape over the open language list closed the list alone (the options' own fills there,
    no entry's words left); Start opened the battle modes over the home page (the menu's mode
    buttons, the home page's Battle button beside it), and the search's Escape landed on the home
    page (its Start and Battle); the friends panel's Edit looks as every live button does; the box
    that says no player has the id only informs: its one button in the middle."""
    language_key_pixels("options")(f["list closed"], f"{language}: the options after Escape over the list")
    items, list_width, size, _ = language_list_items()
    # The first entry's place, clear of the Disconnect button the second one reaches.
    if ink_width(f["list closed"], (*items[0], list_width - 8, size)):
        raise Failure(f"{language}: the language list's first entry still shows after Escape")
    home, menu, friends = prefab_objects("HomePage"), prefab_objects("MatchModeMenu"), prefab_objects("FriendsScreen")

    def fills(image, what, points):
        fill_checks([(x, y, sprite, f"{what}: {name}") for x, y, sprite, name in points])(image, language)

    def beside(objects, button, dx, dy=0.0):
        x, y = design_centre(objects, button)
        return (x + dx * objects[button]["fields"]["Tarq.UISprite"]["width"], y + dy)
    fills(f["modes"], "Start's battle modes", [(*beside(menu, "Mode1", d), "button", "the first mode") for d in (-0.4, 0.4)]
          + [(*beside(home, "Battle", 0.4), "button", "the home page's Battle beside the menu")])
    fills(f["cancelled"], "the cancelled search", [(*beside(home, b, d), "button", f"the home page's {b}")
                                                   for b in ("Play", "Battle") for d in (-0.4, 0.4)])
    ex, ey = friends_point(friends, "Edit")
    ew = friends["Edit"]["fields"]["Tarq.UISprite"]["width"]
    fills(f["friends"], "the friends panel", [(ex + 0.4 * ew, ey, "button", "Edit, a live button")])
    message_box_key_pixels(f["no such player"], f"{language}: the unknown id's box")
    # In the language picked at the list on either device.
    reads(f["no such player"], language, "MessageBox", "Text", local_text("friend_not_found", "zh-Hans"))


def screens_checks(frame, language, english_device):
    """Each frame of the road against the sheet's numbers: the prefabs' places, the SVGs' fills,
    the tables' rows, the texts' widths in the UI font."""
    def say(key):
        return local_text(key, language)
    screens_daily_and_home(frame, language, say)
    screens_profile_and_email(frame, language, say)
    screens_shop_and_exchange(frame, language, say)
    # The squad's first section has its caption under the bar that was bare; the King's upgrade
    # above the player's level reads plainly as the level it waits for, and a press says so in a
    # box over the panel.
    reads(frame["squad"], language, "UnitCollectionScreen", "TopHeaderCaption", say("collection_in_squad"))
    screen = prefab_objects("UnitCollectionScreen")
    dx = collection_layout()["panel_x"] - screen["Detail"]["position"][0]
    level = new_guest()["unit_map_a"][str(next(u["id"] for u in loopback.P.sheet["tables"]["leaders"] if u["role"] == "king"))]
    reads(frame["king"], language, "UnitCollectionScreen", "CoinsButtonLabel",
          say("detail_upgrade_level").replace("{0}", str(level["level"] + 1)), dx)
    upgrade = label_box("UnitCollectionScreen", "CoinsButtonLabel", dx)
    inked = {what: ink_in(frame["king"], upgrade, colour)
             for what, colour in (("out", sheet_colour("out_of_reach_colour")), ("own", (255, 255, 255)))}
    if inked["own"] < 10 or inked["out"] > 0:
        raise Failure(f"{language}: the King's upgrade above the player's level is inked {inked}, not in its own colour")
    if not ink_width(frame["level box"], label_box("MessageBox", "Text")):
        raise Failure(f"{language}: a press of the King's upgrade above the player's level shows no box")
    # On the button's blue the out-of-reach colour stands out by its dark outline.
    if ink_in(frame["king"], upgrade, sheet_colour("out_of_reach_outline")) < 10:
        raise Failure(f"{language}: the King's out-of-reach upgrade has no outline on the button")
    screens_list_and_share(frame, language, english_device)
    screens_roads_home(frame, language)


def window_screens(scratch, player, maker, data, sheet):
    """The road of screens_steps at the default window in English and on a Chinese device, each
    against its own live local servers: every step's frame checked by screens_checks, and the
    servers' state holds the day's reward by the daily table and the exchange by the shop's."""
    xvfb = Xvfb(os.path.join(scratch, "xvfb.log"))
    try:
        for language in ("en", "zh-Hans"):
            screens_run(os.path.join(scratch, language), player, maker, data, sheet, language, xvfb)
    finally:
        xvfb.stop()


def window_road_folders(scratch, app, steps):
    """The folders of a new guest's window road of steps past the guides (every guide of the game
    done for P1, the first guest): its documents and configuration folders, the road's script, and
    where its frames and its log go."""
    guide_key = next(k["key"] for k in loopback.P.sheet["preferences"]["keys"] if k["role"] == "guide_done")
    documents, config = os.path.join(scratch, "documents"), os.path.join(scratch, "config")
    os.makedirs(documents)
    lay_preferences(app, config, {guide_key.replace("{}", "P1", 1).replace("{}", str(g), 1): 1 for g in LIVE_GUIDES})
    script = os.path.join(scratch, "road.txt")
    with open(script, "w", encoding="utf-8") as f:
        f.write(screens_script(steps))
    return documents, config, script, os.path.join(scratch, "frames"), os.path.join(scratch, "window.log")


def screens_run(scratch, player, maker, data, sheet, language, xvfb):
    os.makedirs(scratch)
    loopback.CERTS[scratch] = loopback.make_certificates(scratch)
    state = os.path.join(scratch, "state")
    servers = LocalServers(scratch, state)
    steps = screens_steps(language == "en")
    try:
        app = game_data.make(maker, data, sheet, os.path.join(scratch, "game"), servers.configuration, servers.remote)
        profile = language_profile(os.path.join(scratch, "game"), language, "profile.json")
        shutil.copyfile(loopback.CERTS[scratch][0], os.path.join(scratch, "game", "ca.pem"))
        documents, config, script, capture, log = window_road_folders(scratch, app, steps)
        run_at_window(player, ["--frames", str(SCREENS_FRAMES), "--data", app, "--device-profile", profile, "--input", script,
                               "--capture", capture, "--capture-every", "10", "--draw-captures-only", "--frame-time",
                               "0.0166667", "--await-answers"], xvfb, documents, config, log, f"{language}: the window run")
    finally:
        servers.stop()
    frames = {}
    for name, frame, _ in steps[1:]:
        before = frame - frame % 10 if frame % 10 else frame - 10
        frames[name] = Image.open(os.path.join(capture, f"frame_{before:06d}.png")).convert("RGB")
    screens_checks(frames, language, language == "en")
    # The servers' state: day 1's row of the daily table and the first exchange offer, nothing else.
    kept = loopback.stored_accounts(state)
    coins, gems, _ = screens_balances()
    offer = next(row for row in sheet_rows("Shop") if row["kind"] == "exchange")
    want = {"currency_a": coins + offer["amount"], "currency_b": gems - offer["gemPrice"]}
    got = {role: kept["P1"]["player"].get(role) for role in want}
    if list(kept) != ["P1"] or got != want or kept["P1"].get("daily_claims") != 1:
        raise Failure(f"{language}: the servers keep {sorted(kept)} with {got} after {kept['P1'].get('daily_claims')} "
                      f"claims, not P1 with {want} after one")


# A person at the window with slow frames (--slow-frames 0.2, the clock real): a key every 20 ms
# is ten keys a frame, the last of a text, Return and the click on the dialog's button in one
# frame. The road's frames (a fifth of a second each): Start, Guest, the name entry's field, its
# text selected whole and a new name typed over it, Return and OK with its last letters; the daily
# reward's Claim and its popup's close; the options, the language list, Down held through it and
# Escape; Escape home, the chat drawer, a line with Return and Send in the frame of its last
# letters, a line and Send without Return; the profile's Rename, its field, Ctrl+A in the frame of
# the new name's first letters, Return and the purchase's Buy with its last ones; the profile's
# E-mail, an address, Return and the panel's Next with its last letters.
TYPED_NAME = "Brisk Heron 5150"
RENAMED = "Rapid Typist 9"
CHAT_LINES = ("0123456789", "qrstuvwxyz")
TYPED_ADDRESS = "zephyr.quokka42@example.org"
TYPING_FRAMES = 262
OPTIONS_CLOSED = 160
TYPING_KEYS_A_FRAME = 10


def typed_in_frames(name, first, text, keys=TYPING_KEYS_A_FRAME):
    """The steps typing a text from frame `first` on, `keys` letters a frame; the last frame's
    (the frame of whatever ends the entry) after them."""
    chunks = [text[i:i + keys] for i in range(0, len(text), keys)]
    return [(f"{name} {i}", first + i, ("type", k)) for i, k in enumerate(chunks)], first + len(chunks) - 1


def typing_steps():
    """The road of window_typing as screens_steps lays its roads: (name, frame, action)."""
    screen = prefab_objects
    name, daily, popup = screen("NameEntryScreen"), screen("DailyRewardScreen"), screen("RewardPopup")
    home, options, profile, purchase = screen("HomePage"), screen("OptionsScreen"), screen("ProfileScreen"), screen("PurchaseDialog")
    panel = screen("LoginPanel")
    title = {o["name"]: o for o in loopback.P.sheet["scenes"]["scenes"][0]["objects"]}
    steps = [("title", 10, ("click", title["Start"]["position"][:2])),
             ("chooser", 35, ("click", chooser_places(False)["Guest"])),
             ("name", 60, ("click", design_centre(name, "NameInput"))), ("editing", 65, ("key", "ctrl+a"))]
    typed, last = typed_in_frames("typing", 66, TYPED_NAME)
    steps += typed + [("typed", last, ("key", "return")), ("named", last, ("click", design_centre(name, "NameConfirm"))),
                      ("daily", 95, ("click", design_centre(daily, "DailyClaim"))),
                      ("reward", 115, ("click", design_centre(popup, "Close"))),
                      ("home", 130, ("click", design_centre(home, "Options"))),
                      ("options", 140, ("click", design_centre(options, "Language"))),
                      ("list", 148, ("key", "down down")), ("list moved", 152, ("key", "down up")),
                      ("escape", 156, ("key", "escape")), ("options closed", OPTIONS_CLOSED, ("key", "escape")),
                      ("drawer", 166, ("click", design_centre(home, "Menu"))),
                      ("chat field", 172, ("click", design_centre(home, "SideChatInput")))]
    typed, last = typed_in_frames("chat", 175, CHAT_LINES[0], 5)
    steps += typed + [("chat return", last, ("key", "return")), ("chat sent", last, ("click", design_centre(home, "SideChatSend"))),
                      ("chat field again", 182, ("click", design_centre(home, "SideChatInput")))]
    typed, last = typed_in_frames("chat again", 185, CHAT_LINES[1], 5)
    steps += typed + [("chat sent again", last, ("click", design_centre(home, "SideChatSend"))),
                      ("drawer closed", 190, ("key", "escape")),
                      ("profile", 196, ("click", design_centre(home, "Profile"))),
                      ("rename", 206, ("click", design_centre(profile, "Rename"))),
                      ("rename field", 216, ("click", design_centre(purchase, "Name"))),
                      ("select all", 220, ("key", "ctrl+a"))]
    typed, last = typed_in_frames("renaming", 220, RENAMED)
    steps += typed + [("renamed", last, ("key", "return")), ("bought", last, ("click", design_centre(purchase, "Buy"))),
                      ("e-mail", 232, ("click", design_centre(profile, "EmailLogin"))),
                      ("address field", 242, ("click", design_centre(panel, "Identifier")))]
    typed, last = typed_in_frames("address", 246, TYPED_ADDRESS)
    steps += typed + [("address typed", last, ("key", "return")), ("looked up", last, ("click", design_centre(panel, "Submit")))]
    return steps


def window_typing(scratch, player, maker, data, sheet):
    """A new guest at the default window under Xvfb against the live local servers, its frames slow
    (a fifth of a second, the clock real) and every key through the window's queue at a fast
    person's speed: each text whose entry ends in the frame of its last letters (Return and the
    dialog's OK or Send at once, Send alone, Ctrl+A among the first letters) reaches the servers
    whole, the new name, both chat lines and the rename; in the options' language list, Down moves
    the highlight and Escape closes the list alone (the options stay, no entry left drawn)."""
    xvfb = Xvfb(os.path.join(scratch, "xvfb.log"))
    loopback.CERTS[scratch] = loopback.make_certificates(scratch)
    state = os.path.join(scratch, "state")
    servers = LocalServers(scratch, state)
    steps = typing_steps()
    try:
        app = game_data.make(maker, data, sheet, os.path.join(scratch, "game"), servers.configuration, servers.remote)
        game_data.write_profile(os.path.join(scratch, "game"), loopback.CERTS[scratch][0])
        documents, config, script, capture, log = window_road_folders(scratch, app, steps)
        run_at_window(player, ["--frames", str(TYPING_FRAMES), "--data", app, "--device-profile",
                               os.path.join(scratch, "game", "profile.json"), "--input", script, "--capture", capture,
                               "--capture-every", "1", "--draw-captures-only", "--slow-frames", "0.2", "--await-answers"],
                      xvfb, documents, config, log, "the slow window run")
        looked_up = [e for e in servers.entries("web") if e.get("fields") == ["type", "email"]]
    finally:
        servers.stop()
        xvfb.stop()
    types = loopback.P.game_client_types
    sent = [e["got"] for e in servers.entries("game") if isinstance(e.get("got"), dict)]
    names = [m.get("data") for m in sent if m.get("type") == types["set_display_name"]]
    if names != [TYPED_NAME, RENAMED]:
        raise Failure(f"the servers got the names {names}, not {[TYPED_NAME, RENAMED]} typed with Return and OK in "
                      "the frame of their last letters (the rename after Ctrl+A among its first)")
    said = [m.get("data") for m in sent if m.get("type") == types["room_chat"]]
    separator = sheet_text("patterns", "chat_separator")
    if said != [TYPED_NAME + separator + line for line in CHAT_LINES]:
        raise Failure(f"the servers got the chat lines {said}, not {list(CHAT_LINES)} sent in the frame of their last letters")
    kept = loopback.stored_accounts(state)
    stored = kept.get("P1", {}).get("player", {}).get("display_name")
    if stored != RENAMED:
        raise Failure(f"the servers store the name {stored!r}, not the {RENAMED!r} bought in the frame of its last letters")
    # The address whole, so the device found it valid and looked it up (Return's and Next's), its
    # field showing it.
    if not looked_up:
        raise Failure(f"Next with {TYPED_ADDRESS!r} typed in its frame looked nothing up: {servers.entries('web')}")
    frame = {name: Image.open(os.path.join(capture, f"frame_{at - 1:06d}.png")).convert("RGB") for name, at, _ in steps}
    frame["after"] = Image.open(os.path.join(capture, f"frame_{OPTIONS_CLOSED - 1:06d}.png")).convert("RGB")
    frame["end"] = Image.open(os.path.join(capture, f"frame_{TYPING_FRAMES:06d}.png")).convert("RGB")
    size = prefab_objects("LoginPanel")["IdentifierText"]["fields"]["Tarq.UILabel"]["fontSize"]
    shown = label_ink(frame["end"], prefab_objects("LoginPanel"), "Identifier", "IdentifierText")
    ink = shown[1] - shown[0] + 1 if shown else 0
    if abs(ink - text_width(TYPED_ADDRESS, size)) > 0.05 * text_width(TYPED_ADDRESS, size) + 3:
        raise Failure(f"the e-mail field's ink is {ink} pixels wide, not the {text_width(TYPED_ADDRESS, size):.0f} of {TYPED_ADDRESS!r}")
    if list_highlighted(frame["escape"]) != [1]:
        raise Failure(f"Down in the language list highlights {list_highlighted(frame['escape'])}, not the second entry")
    language_key_pixels("options")(frame["after"], "the options after Escape over the list")
    items, list_width, size, _ = language_list_items()
    if ink_width(frame["after"], (*items[0], list_width - 8, size)):
        raise Failure("the language list's first entry still shows after Escape")


# --- a live battle between two players ------------------------------------------------------------

# Two players against the live servers, each from an empty preference store with every guide of
# the game done for the account the servers will give it (the first guest to connect is P1): these
# roads are the online battle's and the custom room's, not the guides'. Each frame awaits its
# answers (1/60 s a frame, not paced): the runs keep step by what arrives, the second player
# starting once the first has captured LIVE_SECOND_START.
LIVE_GUIDES = (1001, 1002, 1003, 1101, 1102)
LIVE_SECOND_START = 800
LIVE_CAPTURE_EVERY = 50
# The battle: both search from the mode menu's first mode (the first player first, so it takes
# the first seat and the authority), their frames held at LIVE_PAIRING_AWAIT until the pairing
# and then until the match's first record and start; each taps its card, the first the Archer
# and the second the Spearman (cards 1 and 0 of the new player's deck), and both hold at
# LIVE_ROUND_AWAIT for the first round, the server's 6-second start countdown, when the
# deployments begin. The second player (the loser) holds at its LIVE_SECOND_RESULTS_AWAIT until
# the results; the first, whose device simulates the battle, at LIVE_RESULTS_AWAIT, by when its
# battle (about 700 frames from the round, however fast or slow the run: the server deploys on
# its own clock, eight Archers against twelve Spearmen) has long ended.
LIVE_PAIRING_AWAIT, LIVE_CARD_TAP, LIVE_ROUND_AWAIT = 801, 850, 900
LIVE_BATTLE_FRAME = 1100
LIVE_SECOND_RESULTS_AWAIT, LIVE_RESULTS_AWAIT = 950, 2400
# The result button's tap once the results are in; the result screen once its bar has settled
# (the winner's level fills of 2.05 s and the last one, from no experience to a win's).
LIVE_RESULT_TAP_AFTER, LIVE_RESULT_FRAME_AFTER = 200, 1300
# The first player's window is minimised and restored (a blip: its game paused and back, the
# changes through the window's queue, as a person's) at LIVE_BLIP, once the round has begun: its
# device reports its pause, is away for a moment while the battle holds, and plays on as the
# battle's authority.
LIVE_BLIP, LIVE_BLIP_TICKS = LIVE_ROUND_AWAIT + 30, 5
# On its result screen the second player clicks the first's report LIVE_REPORT_AFTER frames after
# the screen's checked frame, holds for the match server's answer LIVE_REPORT_ANSWER frames after
# that, and its frame LIVE_REPORT_SHOWN on shows the report received.
LIVE_REPORT_AFTER, LIVE_REPORT_ANSWER, LIVE_REPORT_SHOWN = 10, 40, 50


def returning_player(kept):
    """The record entries of a player past its first visit: named, today's daily reward claimed
    (a new account has neither, so its home page asks for a name and shows day 1 first)."""
    return {"hide_name_flag": False, "last_daily_date": kept.now_text()}


def new_guest():
    """A new guest's player record on the local servers."""
    import accounts
    return accounts.new_player("P0", loopback.P.sheet)


def quick_battle_sheet(scratch, sheet):
    """A copy of the sheet for a battle of seconds, as its tables allow: the second side's main
    unit (the Queen) with 20 hit points, no armour and no attack, and the units walking four times
    as fast and attacking three times as often (the tuning table's unitSpeed and attackRate). The
    first side's King and every other unit keep their numbers, so the first player's Archers beat
    the second's Spearmen and take the Queen."""
    folder = os.path.join(scratch, "quick-sheet")
    shutil.copytree(sheet, folder)
    path = os.path.join(folder, "tables.json")
    with open(path, encoding="utf-8") as f:
        tables = json.load(f)
    for table in tables["tables"]:
        columns = [c["name"] for c in table["columns"]]
        for row in table["rows"]:
            if table["name"] == "Units" and row[columns.index("id")] == 1002:
                for column, value in (("hitPoints", 20), ("armor", 0), ("attackA", 0), ("attackB", 0)):
                    row[columns.index(column)] = value
            if table["name"] == "Tuning" and row[0] in ("unitSpeed", "attackRate"):
                row[1] = {"unitSpeed": 4.0, "attackRate": 3.0}[row[0]]
    with open(path, "w", encoding="utf-8") as f:
        json.dump(tables, f, indent=1, ensure_ascii=False)
    return folder


def live_players(scratch, servers, maker, data, sheet, devices=PAIR_DEVICES):
    """The data folder for the live servers, its device profile, and each player's folders: its
    device identifier (`devices` by run, the guests P1, P2, ... in their order) and the guides
    done for its account."""
    app = game_data.make(maker, data, sheet, os.path.join(scratch, "game"), servers.configuration, servers.remote)
    game_data.write_profile(os.path.join(scratch, "game"), loopback.CERTS[scratch][0])
    guide_key = next(k["key"] for k in loopback.P.sheet["preferences"]["keys"] if k["role"] == "guide_done")
    folders = {}
    for i, (name, device) in enumerate(devices.items()):
        account = f"P{i + 1}"
        config, documents = pair_player(scratch, name)
        lay_preferences(app, config, {guide_key.replace("{}", account, 1).replace("{}", str(g), 1): 1 for g in LIVE_GUIDES})
        lay_vendor_id(app, config, device)
        folders[name] = (config, documents)
    return app, os.path.join(scratch, "game", "profile.json"), folders


def start_live_player(scratch, player, app, profile, folders, name, script, frames, run=None, window=None, paced=False):
    """A player's run against the live servers over its own preference and documents folders
    (`run` names its script, frames and log when one player runs more than once). `paced`: its
    frames on the wall clock, for a battle fought to its end: the live match server's battle runs
    on the wall clock, and a device's battle that ran ahead of it would report more than the field
    allows yet."""
    run = run or name
    config, documents = folders[name]
    path = os.path.join(scratch, f"road-{run}.txt")
    with open(path, "w") as f:
        f.write(script)
    return start_pair_run(player, app, profile, path, os.path.join(scratch, run), frames, LIVE_CAPTURE_EVERY, config,
                          documents, window, paced)


def start_pair_run(player, app, profile, script, capture, frames, capture_every, config, documents, window=None,
                   paced=False):
    """One of two players' runs at the pair's fixed frame time, seed and battle trace, capturing
    every `capture_every` frames, over its preference and documents folders; its log beside its
    captures. `paced`: each frame starts its frame time after the last, as on the wall clock."""
    return start_player(
        player, ["--frames", str(frames), "--data", app, "--device-profile", profile, "--input", script,
                 "--capture", capture, "--capture-every", str(capture_every), "--frame-time", PAIR_FRAME_TIME,
                 "--random-seed", "7", "--battle-trace", *(["--frame-pace", PAIR_FRAME_TIME] if paced else [])],
        capture + ".log", dict(os.environ, XDG_DATA_HOME=documents, XDG_CONFIG_HOME=config), window)


def await_capture(scratch, process, run, frame):
    """Waits until the run has captured the frame (a run that ends first, or a limit, fails)."""
    waiting = os.path.join(scratch, run, f"frame_{frame:06d}.png")
    deadline = time.monotonic() + 2 * RUN_LIMIT
    while not os.path.exists(waiting):
        if process.poll() is not None or time.monotonic() > deadline:
            raise Failure(f"player {run} never captured frame {frame}:\n"
                          f"{finish_player(process, os.path.join(scratch, run + '.log'), 'player ' + run)[-3000:]}")
        time.sleep(0.05)


def live_two_players(scratch, player, app, profile, folders, scripts, frames, second_start=LIVE_SECOND_START,
                     second_stays=False, paced=False):
    """Both players' runs, the second once the first has captured frame `second_start`; their
    logs. The profile is both players' or one by name; a second player that stays (its road ends
    waiting for a message no server sends) is ended once the first one's run is over."""
    processes, logs = {}, {}

    def start(name):
        own = profile[name] if isinstance(profile, dict) else profile
        processes[name] = start_live_player(scratch, player, app, own, folders, name, scripts[name], frames[name],
                                            paced=paced)
    try:
        start("a")
        await_capture(scratch, processes["a"], "a", second_start)
        start("b")
        logs["a"] = finish_player(processes["a"], os.path.join(scratch, "a.log"), "player a")
        if second_stays and processes["b"].poll() is None:
            processes["b"].terminate()
        logs["b"] = finish_player(processes["b"], os.path.join(scratch, "b.log"), "player b")
    finally:
        for process in processes.values():
            if process.poll() is None:
                process.kill()
    return logs


def live_road_into_battle(name, chinese=False):
    """A player's road into the battle, to its first round: Start and Guest (where a Chinese
    system's chooser has it), the Battle button, the mode menu's first mode, the pairing, its card
    (the first player the Archer, the second the Spearman) and the round."""
    home, menu = prefab_objects("HomePage"), prefab_objects("MatchModeMenu")
    battle = prefab_objects("BattleScreen")
    keys = loopback.P.records["match"]
    deck = len(new_guest()["deck"])
    card = 1 if name == "a" else 0
    road = TITLE_TAP + tap(LOGIN_GUEST_FRAME, *chooser_places(chinese)["Guest"])
    road += tap(PAIR_BATTLE_TAP, *design_centre(home, "Battle")) + tap(PAIR_MODE_TAP, *design_centre(menu, "Mode1"))
    road += f"{LIVE_PAIRING_AWAIT} await {json.dumps(loopback.P.message['pair_record'])}: {{\n"
    road += tap(LIVE_CARD_TAP, card_x(card, deck), design_centre(battle, "Card0")[1])
    return road + f"{LIVE_ROUND_AWAIT} await {json.dumps({keys['clock']: loopback.ROUND})}\n"


def live_battle_script(name):
    """A player's road into the battle and to its result screen; the second player (on the right)
    then reports the first (its row, the left one) with a click at the window, and holds for the
    match server's answer (604)."""
    battle = prefab_objects("BattleScreen")
    results = LIVE_RESULTS_AWAIT if name == "a" else LIVE_SECOND_RESULTS_AWAIT
    road = live_road_into_battle(name) + (f"{LIVE_BLIP} window minimize\n{LIVE_BLIP + LIVE_BLIP_TICKS} window restore\n"
                                          if name == "a" else "")
    road += f"{results} await \"{loopback.P.records['match']['results']}\"\n"
    road += tap(results + LIVE_RESULT_TAP_AFTER, *design_centre(battle, "Result"))
    if name == "b":
        report = results + LIVE_RESULT_FRAME_AFTER + LIVE_REPORT_AFTER
        answer = json.dumps({loopback.P.message["type"]: loopback.P.match_client["player_action"]["type"]})[1:-1]
        road += click(report, *design_centre(prefab_objects("BattleResultScreen"), "Row0Report"))
        road += f"{report + LIVE_REPORT_ANSWER} await {answer}\n"
    return road


def report_received(image, name, language):
    """The result screen's report of the first row's player reads the sheet's "Reported" in the
    language: ink as wide as the text in the UI font, or the label's width where the label shrinks
    it to fit."""
    objects = prefab_objects("BattleResultScreen")
    label = objects["Row0ReportLabel"]["fields"]["Tarq.UILabel"]
    got = ink_width(image, label_box("BattleResultScreen", "Row0ReportLabel"), 4)
    want = min(text_width(local_text("player_action_reported", language), label["fontSize"], 480), label["width"])
    if not want - max(3.0, 0.1 * want) <= got <= want + 3:
        raise Failure(f"{name}: the report's label holds ink {got} px wide, not the {want:.0f} px of its received text")


def snapshot_units(log):
    """(serial, type, slot) of every unit the player's received match states listed."""
    import base64
    import struct
    seen = set()
    for line in log.splitlines():
        if not line.startswith("match-state "):
            continue
        text = json.loads(line.split(" ", 2)[2]).get(loopback.P.records["match"]["units"], "")
        if text and "|" not in text:
            raw = base64.b64decode(text)
            seen |= {(v >> 14, (v >> 4) & 1023, v & 15) for v in struct.unpack("<%dI" % (len(raw) // 4), raw)}
    return seen


def live_battle(scratch, player, maker, data, sheet):
    """Two players against the live servers: both sign in as guests and search, are paired and
    play the battle to its end; both deploy units (each device's received snapshots list both
    sides' units, of the cards they chose), the first player's Archers take the second's Queen (its
    current leader, as the test laid its account down), the
    servers log the results and keep their rewards (the first player's blip, its window minimised
    and restored, hands nobody the battle), and both players show their result screens,
    the winner's and the loser's (key pixels from the prefabs' and the sheet's numbers), each its
    rewards under its own side's heading and its level over the experience bar; the loser's report
    of the winner reaches the match server and shows received."""
    loopback.CERTS[scratch] = loopback.make_certificates(scratch)
    quick = quick_battle_sheet(scratch, sheet)
    state = os.path.join(scratch, "state")
    # The second player's account owns the Queen and leads with it: its main unit in the battle.
    import accounts as kept
    os.makedirs(state, mode=0o700)
    book = kept.Accounts(state)
    # Both past the naming and today's daily reward, as players who come back.
    book.update_player(book.guest(PAIR_DEVICES["a"]), **returning_player(kept))
    book.update_player(book.guest(PAIR_DEVICES["b"]), **returning_player(kept), progress_0=1002,
                       unit_map_a={"1001": {"id": 1001, "level": 1}, "1002": {"id": 1002, "level": 1}})
    servers = LocalServers(scratch, state, extra=("--sheet", quick))
    try:
        app, profile, folders = live_players(scratch, servers, maker, data, quick)
        scripts = {name: live_battle_script(name) for name in ("a", "b")}
        ends = {"a": LIVE_RESULTS_AWAIT, "b": LIVE_SECOND_RESULTS_AWAIT}
        frames = {name: end + LIVE_RESULT_FRAME_AFTER for name, end in ends.items()}
        frames["b"] += LIVE_REPORT_AFTER + LIVE_REPORT_ANSWER + LIVE_REPORT_SHOWN
        frames["a"] += LIVE_BLIP_TICKS  # the paused ticks draw no frame: its frames count on after them
        logs = live_two_players(scratch, player, app, profile, folders, scripts, frames, paced=True)
    finally:
        servers.stop()
    keys = loopback.P.records["match"]
    for name, log in logs.items():
        if len([line for line in log.splitlines() if line.startswith("battle-hash ")]) != 1:
            raise Failure(f"player {name} printed no single battle hash:\n{log[-3000:]}")
        states = [json.loads(line.split(" ", 2)[2]) for line in log.splitlines() if line.startswith("match-state ")]
        got = [{r[loopback.P.records["result"]["name"]]: r[loopback.P.records["result"]["won"]] for r in s[keys["results"]]}
               for s in states if keys["results"] in s]
        if got != [{"P1": True, "P2": False}]:
            raise Failure(f"player {name} received the results {got}")
        units = snapshot_units(log)
        sides = {slot: {t for _, t, k in units if k == slot} for slot in (1, 2)}
        if sides != {1: {1}, 2: {0}}:
            raise Failure(f"player {name} received the units {sorted(units)}: not Archers of the first side and "
                          f"Spearmen of the second")
    match = servers.entries("match")
    results = [e for e in match if "results" in e]
    if [e["results"] for e in results] != [{"P1": True, "P2": False}] or not all(results[0]["deployed"].values()):
        raise Failure(f"the match server logged the results {results}")
    # The blip: the first player away by its pause and back, the authority never anyone else's.
    presence = [(e.get("away") or e.get("back"), e.get("reason", "back")) for e in match if {"away", "back"} & e.keys()]
    if presence != [("P1", "paused"), ("P1", "back")] or [e for e in match if "authority" in e]:
        raise Failure(f"the match server logged the blip as {[e for e in match if {'away', 'back', 'authority'} & e.keys()]}")
    kept = {k: (v["player"]["experience"], v["player"]["currency_a"]) for k, v in loopback.stored_accounts(state).items()}
    start = new_guest()["currency_a"]
    if kept != {"P1": (loopback.WIN["experience"], start + loopback.WIN["coins"]),
                "P2": (loopback.LOSS["experience"], start + loopback.LOSS["coins"])}:
        raise Failure(f"the accounts keep {kept}")
    online_battle_key_pixels(Image.open(os.path.join(scratch, "a", f"frame_{LIVE_BATTLE_FRAME:06d}.png")).convert("RGB"),
                             "the first player's battle")
    # The first player (P1) sits on the left side, the second on the right: each its rewards under
    # its own side's heading.
    win, loss = loopback.WIN, loopback.LOSS
    for name, won, side, gained in (("a", True, 0, (win["experience"], win["coins"], win["rank_points"])),
                                    ("b", False, 1, (loss["experience"], loss["coins"], loss["rank_points"]))):
        frame = Image.open(os.path.join(scratch, name, f"frame_{ends[name] + LIVE_RESULT_FRAME_AFTER:06d}.png")).convert("RGB")
        result_key_pixels(won)(frame, f"player {name}'s result screen")
        experience_bar_key_pixels(frame, f"player {name}'s result screen", gained[0])
        result_rewards_in_column(frame, f"player {name}'s result screen", side, "en", gained)
    # The second player's report of the first: received by the match server (its log, the count
    # on the reported account) and shown received on the button.
    reports = [e for e in match if "reported" in e]
    if reports != [{"reported": "P1", "by": "P2", "room": reports[0]["room"] if reports else None}]:
        raise Failure(f"the match server logged the reports {reports}")
    counted = {k: v.get("reports", 0) for k, v in loopback.stored_accounts(state).items()}
    if counted != {"P1": 1, "P2": 0}:
        raise Failure(f"the accounts keep the reports {counted}")
    shown = ends["b"] + LIVE_RESULT_FRAME_AFTER + LIVE_REPORT_AFTER + LIVE_REPORT_ANSWER + LIVE_REPORT_SHOWN
    report_received(Image.open(os.path.join(scratch, "b", f"frame_{shown:06d}.png")).convert("RGB"),
                    "player b's result screen after its report", "en")


def result_rewards_in_column(image, name, side, language, gained):
    """The result screen's reward lines under the local player's own side's heading (0 the left,
    1 the right: the prefab lays them under the left one, the right side's mirrored about the
    middle), none under the other's: the experience, coins and rank points (`gained`, a 0 leaving
    its line empty) each in the sheet's reward line and the language's text; and the experience
    bar's caption, the level the gained experience reached (its level-up text when a level was
    gained, the sheet's Growth table)."""
    objects = prefab_objects("BattleResultScreen")
    line = loopback.game_content.pattern_texts(loopback.P.sheet)["reward_amount_format"]
    for label, key, amount in zip(("RewardA", "RewardB", "RewardC"), ("reward_xp", "reward_coins", "profile_rank_points"), gained):
        x = design_centre(objects, label)[0]
        own, other = (0.0, -2 * x) if side == 0 else (-2 * x, 0.0)
        if amount:
            reads(image, f"{name}, its {label} line", "BattleResultScreen", label,
                  line.replace("{0}", local_text(key, language)).replace("{1}", str(amount)), dx=own)
        elif ink_width(image, label_box("BattleResultScreen", label, own)):
            raise Failure(f"{name}: a {label} line without its reward")
        if ink_width(image, label_box("BattleResultScreen", label, other)):
            raise Failure(f"{name}: a {label} line under the other side's heading")
    levels = loopback.game_content.level_experience(loopback.P.sheet)
    reached, before = (loopback.game_content.level_of(levels, xp) for xp in (gained[0], 0))
    caption = local_text("result_level_up_caption" if reached > before else "result_experience_caption", language)
    reads(image, f"{name}, its experience bar's caption", "BattleResultScreen", "XpCaption",
          caption.replace("{0}", str(reached)))


def experience_bar_key_pixels(image, name, experience):
    """The result screen's experience bar filled to the player's progress in its level, from the
    sheet's level table: the fill's colour just short of it, the panel's just past it."""
    levels = loopback.game_content.level_experience(loopback.P.sheet)
    level = loopback.game_content.level_of(levels, experience)
    low, high = levels[level - 1], levels[level]
    progress = (experience - low) / (high - low)
    objects = prefab_objects("BattleResultScreen")
    fill = objects["XpFill"]["fields"]["Tarq.UISprite"]
    fx, fy = design_centre(objects, "XpFill")
    left = fx - fill["width"] / 2
    pair_expect(image, name, [(left + (progress - 0.04) * fill["width"], fy, svg_fill("button"), f"the bar filled to {progress:.2f}"),
                              (left + (progress + 0.04) * fill["width"], fy, svg_fill("panel"), f"the bar past {progress:.2f}")])


# --- a player lost in a live battle: its notice, its rejoin or its forfeit, the result road -------
# Two players into a battle of the live servers as in live-battle (the sheet as it is: a battle
# of minutes). Once the second player's battle frame LIVE_LOST_KILL is captured its game is killed
# (SIGKILL: no goodbye), its frames held meanwhile at LIVE_LOST_HOLD for results that never reach
# it. The first player's frames hold at LIVE_LOST_AWAY for the notice of the other away (703),
# captured LIVE_LOST_NOTICE_AFTER frames on. A person's clicks at the window (window lines) tap the
# result banner, the result screen's Leave and, for the player who leaves, the battle's Menu, its
# Leave and the box's Confirm.
LIVE_LOST_KILL, LIVE_LOST_HOLD, LIVE_LOST_AWAY, LIVE_LOST_NOTICE_AFTER = 1000, 1100, 1000, 50
# The drop: a grace of LIVE_LOST_GRACE s and a linger of LIVE_LOST_LINGER s (the servers' options).
# The first player's frames hold at LIVE_LOST_RESULTS for the results, at LIVE_LOST_CLOSED for the
# match's close after its linger; the banner, untapped until LIVE_LOST_BANNER, is clicked then;
# the result screen once its bar has settled (LIVE_RESULT_FRAME_AFTER), its Leave, the home page.
LIVE_LOST_GRACE, LIVE_LOST_LINGER = 3, 1
LIVE_LOST_RESULTS, LIVE_LOST_CLOSED, LIVE_LOST_BANNER = 1100, 1300, 1500
# The rejoin: the killed player's game starts again over its preference folder (its saved
# sign-in), whose home page's rejoin (140) brings it back into the battle by LIVE_REJOIN_PAIRED;
# there it opens the Menu, Leave and Confirm (LIVE_REJOIN_LEAVE, 30 frames apart) and holds for
# the results at LIVE_REJOIN_RESULTS. The first player (in Chinese) holds at LIVE_REJOIN_DEPLOYED
# for the record of its first Archer, so that its units have walked a while by its frame
# LIVE_REJOIN_WALKED, which the kill waits for; it holds for the notice of the other away at
# LIVE_REJOIN_AWAY, and the battle stands in its frames LIVE_REJOIN_HELD (the killed player's
# game starts again only once the later is captured); it holds for the notice of its return at
# LIVE_REJOIN_BACK, and the battle goes on in its frames LIVE_REJOIN_GOES_ON; it holds for the
# results at LIVE_REJOIN_FIRST_RESULTS. Each clicks its banner LIVE_REJOIN_TAP_AFTER frames after
# its results.
LIVE_REJOIN_PAIRED, LIVE_REJOIN_LEAVE, LIVE_REJOIN_RESULTS = 200, 400, 500
LIVE_REJOIN_DEPLOYED, LIVE_REJOIN_WALKED, LIVE_REJOIN_AWAY = 901, 1050, 1100
LIVE_REJOIN_HELD, LIVE_REJOIN_GOES_ON = (1150, 1200, 1250), (1300, 1400)
LIVE_REJOIN_BACK, LIVE_REJOIN_FIRST_RESULTS, LIVE_REJOIN_TAP_AFTER = 1300, 1450, 200
# Before its kill the second player clicks its second card (LIVE_REJOIN_CHOSEN, a card past the
# first) at LIVE_REJOIN_CHOOSE, shown chosen by its frame LIVE_REJOIN_CHOSEN_SHOWN (a capture
# before the one its kill waits for, which the kill may cut short); the rejoined battle's frame
# LIVE_REJOIN_HAND shows it chosen.
LIVE_REJOIN_CHOSEN, LIVE_REJOIN_CHOOSE, LIVE_REJOIN_HAND = 1, LIVE_ROUND_AWAIT + 20, 300
LIVE_REJOIN_CHOSEN_SHOWN = LIVE_LOST_KILL - LIVE_CAPTURE_EVERY
LIVE_AGAIN_HOME = 600  # a start over the saved sign-in is home by then
# The killed player's next start after its battle was decided: its home page's rejoin of the
# battle its record names is answered with the outcome (held for at LIVE_AGAIN_TOLD), whose box
# shows at LIVE_AGAIN_HOME; its OK is clicked at LIVE_AGAIN_OK, the home page shown at LIVE_AGAIN_END.
LIVE_AGAIN_TOLD, LIVE_AGAIN_OK, LIVE_AGAIN_END = 550, 610, 700


def click(frame, x, y):
    """A person's click at design (x, y) of the 640 x 480 window, through the window's queue."""
    return f"{frame} window click {320 + x:g} {240 - y:g}\n"


def presence_await(away):
    """The input line's text of a 703 that tells a player away (or back)."""
    return json.dumps({loopback.P.match_server_keys["player_presence"]["away"]: away})[1:-1]


def result_road(results, tap_after, report=None):
    """From the results on: the banner's click `tap_after` frames after them, and the result
    screen's Leave once its bar has settled; the frame of the result screen and of the home page.
    With `report` (the other player's row), the row's report is clicked first and the OK of the
    box it shows before Leave; the frame of that box follows the other two."""
    battle, result = prefab_objects("BattleScreen"), prefab_objects("BattleResultScreen")
    banner = results + tap_after
    shown = banner + LIVE_RESULT_FRAME_AFTER
    road = click(banner + 10, *design_centre(battle, "Result"))
    if report is None:
        return road + click(shown + 10, *design_centre(result, "Leave")), shown, shown + 100
    road += click(shown + 10, *design_centre(result, f"{report}Report")) + click(shown + 60, *box_button())
    return road + click(shown + 80, *design_centre(result, "Leave")), shown, shown + 150, shown + 50


def write_language_profile(scratch, language):
    """A device profile beside the live runs' one, its system language `language`."""
    folder = os.path.join(scratch, "game")
    with open(os.path.join(folder, "profile.json")) as f:
        profile = json.load(f)
    path = os.path.join(folder, f"profile-{language}.json")
    with open(path, "w") as f:
        json.dump({**profile, "languages": [language]}, f)
    return path


def live_lost_runs(scratch, player, app, profiles, folders, roads, again_at_once, window=None, first_gates=None):
    """The first player's run, the second's (killed once it captured its battle frame
    LIVE_LOST_KILL) and the second's next start over its own folders ("again"; in a window on the
    X server `window` when one is given): at once, or once the first's run is over. `roads` holds
    each run's script and frames; `first_gates` the first player's frames, by "kill" and "again",
    that it must have captured before the kill and the next start. The logs of the first and of
    the next start."""
    gates = first_gates or {}
    processes, logs = {}, {}

    def start(run, name):
        script, frames = roads[run]
        processes[run] = start_live_player(scratch, player, app, profiles[name], folders, name, script, frames, run,
                                           window if run == "again" else None)

    def finish(run):
        logs[run] = finish_player(processes.pop(run), os.path.join(scratch, f"{run}.log"), f"player {run}")
    try:
        start("a", "a")
        await_capture(scratch, processes["a"], "a", LIVE_SECOND_START)
        start("b", "b")
        await_capture(scratch, processes["b"], "b", LIVE_LOST_KILL)
        if "kill" in gates:
            await_capture(scratch, processes["a"], "a", gates["kill"])
        killed = processes.pop("b")
        killed.kill()
        killed.wait()
        killed.log_file.close()
        if again_at_once:
            if "again" in gates:
                await_capture(scratch, processes["a"], "a", gates["again"])
            start("again", "b")
        finish("a")
        if not again_at_once:
            start("again", "b")
        finish("again")
    finally:
        for process in processes.values():
            if process.poll() is None:
                process.kill()
    return logs


def label_box_ink(frame, prefab, label):
    """The columns of a prefab's label box that hold ink in the frame (ink_columns)."""
    return ink_columns(frame, label_box(prefab, label))


def presence_shown(frame, name, key, language, player="Player 2"):
    """The battle screen's notice of a player away or back (its localisation key) in the language:
    a text that fits one line of the label as wide as it is in the UI font (give or take its
    closing full stop, whose small ink the font model places loosely), a longer one (the away
    notice, which names the seconds left) across more than half of the label's width; the label
    clear of the battle's menu panel, so that an open menu hides none of it."""
    # The label stands clear of the battle's menu panel, which opens over the field beside it.
    (px, py, pw, ph), battle = label_box("BattleScreen", "Presence"), prefab_objects("BattleScreen")
    mx, my = design_centre(battle, "Menu")
    menu = battle["Menu"]["fields"]["Tarq.UISprite"]
    if abs(px - mx) < (pw + menu["width"]) / 2 and abs(py - my) < (ph + menu["height"]) / 2:
        raise Failure(f"{name}: the notice's label ({pw} x {ph} at {px}, {py}) lies under the menu panel")
    ink = label_box_ink(frame, "BattleScreen", "Presence")
    label = battle["Presence"]["fields"]["Tarq.UILabel"]
    text = next(t[language] for t in loopback.P.sheet["localisation"]["texts"] if t["key"] == key)
    text = text.replace("{0}", player).replace("{1}", "00")
    want, least = (text_width(t, label["fontSize"], 480) for t in (text, text[:-1]))
    span = ink[-1] - ink[0] + 1 if ink else 0
    if want > label["width"] and span < 0.5 * label["width"] or \
            want <= label["width"] and not least - 3 <= span <= 1.05 * want + 3:
        raise Failure(f"{name}: the notice's ink spans {ink[:1] + ink[-1:]}, not the {want:.0f} pixels of {text!r}")


def battle_banner_key_pixels(image, name, won, menu_closed=True):
    """The battle screen's result banner in its win or lose fill beside its word; with the menu
    closed, no panel of it where it stands (its fill away from its buttons)."""
    battle = prefab_objects("BattleScreen")
    x, y = design_centre(battle, "Result")
    width = battle["Result"]["fields"]["Tarq.UISprite"]["width"]
    fill = svg_fill("banner_win" if won else "banner_lose")
    pair_expect(image, name, [(x - 0.4 * width, y, fill, "the banner"), (x + 0.4 * width, y, fill, "the banner")])
    mx, my = design_centre(battle, "Menu")
    menu = battle["Menu"]["fields"]["Tarq.UISprite"]
    point = design_point(image, mx - 0.4 * menu["width"], my + 0.35 * menu["height"])
    at = image.load()[point]
    if menu_closed and all(abs(p - q) <= 2 for p, q in zip(at, svg_fill(menu["spriteName"]))):
        raise Failure(f"{name}: the battle's menu is open over the banner ({at} at {point})")


def rank_points_line(frame, name, language, points):
    """The result screen's third reward line: the rank points won, in the sheet's reward line and
    the language's text, as wide as the text in the UI font; none when none were won."""
    ink = label_box_ink(frame, "BattleResultScreen", "RewardC")
    if not points:
        if ink:
            raise Failure(f"{name}: a rank points line without rank points (ink {ink[:1] + ink[-1:]})")
        return
    caption = next(t[language] for t in loopback.P.sheet["localisation"]["texts"] if t["key"] == "profile_rank_points")
    line = loopback.game_content.pattern_texts(loopback.P.sheet)["reward_amount_format"]
    text = line.replace("{0}", caption).replace("{1}", str(points))
    want = text_width(text, prefab_objects("BattleResultScreen")["RewardC"]["fields"]["Tarq.UILabel"]["fontSize"], 480)
    if not ink or abs(ink[-1] - ink[0] + 1 - want) > 0.05 * want + 3:
        raise Failure(f"{name}: the rank points line spans {ink[:1] + ink[-1:]}, not the {want:.0f} pixels of {text!r}")


def kept_results(state):
    """(experience, rank points) of each account the servers keep."""
    import accounts as kept
    book = kept.Accounts(state)
    return {a: (book.player(a).get("experience", 0), book.player(a).get("rank_points", 0)) for a in ("P1", "P2")}


def returning_players_book(scratch, names=None):
    """The test CA and the servers' state folder with P1 and P2, the first two guests (the
    players' devices), past the naming and today's daily reward, under the display names given
    by run ("a", "b"); the folder and the servers' accounts over it, to lay down more."""
    loopback.CERTS[scratch] = loopback.make_certificates(scratch)
    state = os.path.join(scratch, "state")
    import accounts as kept
    os.makedirs(state, mode=0o700)
    book = kept.Accounts(state)
    for name in ("a", "b"):  # P1 and P2
        shown = {"display_name": names[name]} if names else {}
        book.update_player(book.guest(PAIR_DEVICES[name]), **returning_player(kept), **shown)
    return state, book


def returning_players_state(scratch):
    """The state folder of returning_players_book with P1 and P2 unnamed."""
    return returning_players_book(scratch)[0]


def live_lost(scratch, player, maker, data, sheet):
    """The second player's game killed mid-battle: the first is told it is away (the notice over
    its battle, whole beside its opened menu) and, after the grace, that it has forfeited, and
    wins; its banner stays untapped past the match's close (the
    linger after the results), then a click on it shows the result screen with its rank points;
    its report, pressed, says in a box that it can no longer go (the match connection is gone), and
    Leave goes home. The servers log the away player, its forfeit and the results and keep
    them in the accounts; the killed player's next start (a Chinese device) lands on its home page,
    the result counted, and is told in a box that its battle was decided while it was away, and
    that it lost; its OK leaves the home page."""
    state = returning_players_state(scratch)
    servers = LocalServers(scratch, state, extra=("--match-grace", str(LIVE_LOST_GRACE), "--match-linger",
                                                  str(LIVE_LOST_LINGER)))
    keys = loopback.P.records["match"]
    road, result_frame, home_frame, report_frame = result_road(LIVE_LOST_BANNER, 0, "Row1")
    # The first player opens the battle's menu once told: the notice shows whole beside it.
    first = (live_road_into_battle("a") + f"{LIVE_LOST_AWAY} await {presence_await(True)}\n"
             + click(LIVE_LOST_AWAY + 10, *design_centre(prefab_objects("BattleScreen"), "MenuButton"))
             + f"{LIVE_LOST_RESULTS} await \"{keys['results']}\"\n"
             + f"{LIVE_LOST_CLOSED} await {json.dumps({loopback.P.message['type']: loopback.P.type_of('match_closed')})[1:-1]}\n"
             + road)
    second = live_road_into_battle("b", chinese=True) + f"{LIVE_LOST_HOLD} await \"{keys['results']}\"\n"
    told = "battle_decided_lost"
    again = (TITLE_TAP + f"{LIVE_AGAIN_TOLD} await \"{told}\"\n"
             + click(LIVE_AGAIN_OK, *box_button()))
    try:
        app, profile, folders = live_players(scratch, servers, maker, data, sheet)
        logs = live_lost_runs(scratch, player, app, {"a": profile, "b": write_language_profile(scratch, "zh-Hans")},
                              folders, {"a": (first, home_frame + 50), "b": (second, 3 * LIVE_LOST_HOLD),
                                        "again": (again, LIVE_AGAIN_END)}, False)
    finally:
        servers.stop()
    log, again = logs["a"], logs["again"]
    match = servers.entries("match")
    steps = [e for e in match if {"away", "left", "rejoined", "results"} & e.keys()]
    if [(e.get("away"), e.get("left"), e.get("results")) for e in steps] != [
            ("P2", None, None), (None, "P2", None), (None, None, {"P1": True, "P2": False})]:
        raise Failure(f"the match server logged {steps}")
    if kept_results(state) != {"P1": (loopback.WIN["experience"], loopback.WIN["rank_points"]),
                               "P2": (loopback.LOSS["experience"], loopback.LOSS["rank_points"])}:
        raise Failure(f"the accounts keep {kept_results(state)}")
    if len([line for line in log.splitlines() if line.startswith("battle-hash ")]) != 1:
        raise Failure(f"the first player's battle did not end once:\n{log[-3000:]}")
    if re.search(r"^battle-start ", again, re.M):
        raise Failure(f"the killed player's next start found a battle to rejoin:\n{again[-3000:]}")
    frame = lambda run, n: os.path.join(scratch, run, f"frame_{n:06d}.png")  # noqa: E731
    presence_shown(frame("a", LIVE_LOST_AWAY + LIVE_LOST_NOTICE_AFTER), "the first player's battle after the drop, "
                   "its menu open", "battle_player_away", "en")
    # Its grace spent, the away notice gives way to its forfeit until the banner.
    presence_shown(frame("a", LIVE_LOST_RESULTS + LIVE_LOST_NOTICE_AFTER), "the first player's battle after the grace",
                   "battle_player_forfeited", "en")
    image = lambda run, n: Image.open(frame(run, n)).convert("RGB")  # noqa: E731
    battle_banner_key_pixels(image("a", LIVE_LOST_BANNER), "the untapped banner after the match's close", True)
    if label_box_ink(frame("a", LIVE_LOST_BANNER), "BattleScreen", "Presence"):
        raise Failure("the notice of the lost player stays over the result banner")
    # Shown after the match's close: its report can no longer go out, and its press says so.
    result_key_pixels(True)(image("a", result_frame), "the winner's result screen")
    message_box_key_pixels(image("a", report_frame), "the report pressed after the match's close")
    experience_bar_key_pixels(image("a", result_frame), "the winner's result screen", loopback.WIN["experience"])
    rank_points_line(frame("a", result_frame), "the winner's result screen", "en", loopback.WIN["rank_points"])
    guided_key_pixels("home")(image("a", home_frame), "the winner's home page after Leave")
    rejoins = [e for e in servers.entries("game") if "rejoin" in e]
    if [(e.get("granted"), e.get("told")) for e in rejoins] != [(False, told)]:
        raise Failure(f"the game server's rejoins: {rejoins}")
    reads(image("again", LIVE_AGAIN_HOME), "the killed player's next start", "MessageBox", "Text",
          local_text(told, "zh-Hans"))
    guided_key_pixels("home")(image("again", LIVE_AGAIN_END), "the killed player's home page after the box")


def selection_on(image, name, card, deck):
    """The battle screen's selection marker (the sheet's selection stroke) around the card of that
    index on the bar as a battle opens, and not around the first card's outer edge when it is
    another."""
    source = next(s["source"] for a in loopback.P.sheet["sprites"]["atlases"] for s in a["sprites"] if s["name"] == "selection")
    with open(os.path.join(SHEET_DIR, source)) as f:
        colour = re.search(r'stroke="#([0-9a-fA-F]{6})"', f.read()).group(1)
    stroke = tuple(int(colour[i:i + 2], 16) for i in (0, 2, 4))
    battle = prefab_objects("BattleScreen")
    y = design_centre(battle, "Card0")[1]
    # The stroke's middle lies 4 px in from the marker's edge, half its width outside the card's.
    edge = battle["Selection"]["fields"]["Tarq.UISprite"]["width"] / 2 - 4
    px = image.load()

    def stroked(x):
        return all(abs(p - q) <= 24 for p, q in zip(px[design_point(image, x, y)], stroke))
    if not stroked(card_x(card, deck) + edge):
        at = px[design_point(image, card_x(card, deck) + edge, y)]
        raise Failure(f"{name}: no selection around card {card} ({at})")
    if card and stroked(card_x(0, deck) - edge):
        raise Failure(f"{name}: the selection stands around the first card")


def first_archer_await():
    """The input line's text of the match record after the first player's first Archer: its
    funds of the first round (the sheet's start funds and income) less the Archer's price."""
    rules = loopback.game_content.rules(loopback.P.sheet)
    archer = new_guest()["deck"][1]
    price = next(r["bonusB"] for r in loopback.game_content.table_rows(loopback.P.sheet, "Units") if r["id"] == archer)
    funds = rules["start_funds"] + rules["start_income"] - price
    return json.dumps({loopback.P.records["player_numbers"]["counter_1"]: funds})[1:-1]


def battle_at_a_glance(image):
    """What a person reads of a battle at a glance: the battle clock (its number and its bar, as
    pixels) and each unit's place on the minimap (the pixels of the sides' small squares, blue
    and red, apart from the leaders' large white ones)."""
    clock = [image.crop(tuple(round(v) for v in box)).tobytes() for box in hud_boxes(("Clock", "ClockFill"))]
    screen = prefab_objects("BattleScreen")
    mx, my = design_centre(screen, "Minimap")
    mw, mh = (screen["Minimap"]["fields"]["Tarq.UITexture"][k] for k in ("width", "height"))
    left, top = design_point(image, mx - mw / 2, my + mh / 2)
    right, bottom = design_point(image, mx + mw / 2, my - mh / 2)
    px = image.load()
    units = set()
    for y in range(top, bottom):
        for x in range(left, right):
            r, g, b = px[x, y][:3]
            # The map is drawn dimmed over the field: a side's hue, not its full colour.
            if b >= 60 and b > 2 * max(r, g):
                units.add((x, y, "left"))
            elif r >= 60 and r > 4 * max(g, b):
                units.add((x, y, "right"))
    return clock, units


def battle_stands_while_away(held, going, name):
    """The frames of the battle while a player is away (`held`, in order) read alike: its clock
    and every unit's place on the minimap, some of them walking when the absence began (a clock
    that runs and snaps back at the match's records reads otherwise in one of them). The first
    and the last of the frames after its return (`going`) read otherwise: the clock runs and the
    units walk on."""
    (clock, units), *later = [battle_at_a_glance(image) for image in held]
    if not units:
        raise Failure(f"{name}: no unit on the minimap while the other player is away")
    for n, (clock_later, units_later) in enumerate(later, 1):
        if clock != clock_later:
            raise Failure(f"{name}: the clock runs while the other player is away (its held frame {n})")
        if units != units_later:
            moved = sorted(units ^ units_later)[:6]
            raise Failure(f"{name}: units move while the other player is away (its held frame {n}, minimap pixels "
                          f"{moved} ...)")
    (clock, units), (clock_later, units_later) = battle_at_a_glance(going[0]), battle_at_a_glance(going[-1])
    if clock == clock_later:
        raise Failure(f"{name}: the clock stands after the other player's return")
    if units == units_later:
        raise Failure(f"{name}: the units stand after the other player's return")


def live_rejoin(scratch, player, maker, data, sheet):
    """The second player's game killed mid-battle and started again: the first (in Chinese) is
    told it is away, and while it is away the first's battle stands (its clock and every unit's
    place on the minimap, its first units walking when the absence began), then back, and the
    battle goes on, as the second's home page's rejoin brings it into the running
    battle (the whole state, the start, its own chosen card: shown chosen, and never the first
    card told to the match server instead). There it leaves by its Menu, Leave and Confirm: its
    Defeat banner shows with the menu closed, and both players' clicks take them through their
    result screens (the winner's rank points in Chinese) home. The servers log the away player,
    its rejoin, its return, its leave and the results, and keep them in the accounts."""
    state = returning_players_state(scratch)
    servers = LocalServers(scratch, state, extra=("--match-silence", "600"))
    keys, battle, box = loopback.P.records["match"], prefab_objects("BattleScreen"), prefab_objects("MessageBox")
    road, first_result, first_home = result_road(LIVE_REJOIN_FIRST_RESULTS, LIVE_REJOIN_TAP_AFTER)
    first = (live_road_into_battle("a", chinese=True) + f"{LIVE_REJOIN_DEPLOYED} await {first_archer_await()}\n"
             + f"{LIVE_REJOIN_AWAY} await {presence_await(True)}\n"
             + f"{LIVE_REJOIN_BACK} await {presence_await(False)}\n"
             + f"{LIVE_REJOIN_FIRST_RESULTS} await \"{keys['results']}\"\n" + road)
    deck = len(new_guest()["deck"])
    second = (live_road_into_battle("b")
              + click(LIVE_REJOIN_CHOOSE, card_x(LIVE_REJOIN_CHOSEN, deck), design_centre(battle, "Card0")[1])
              + f"{LIVE_LOST_HOLD} await \"{keys['results']}\"\n")
    road, again_result, again_home = result_road(LIVE_REJOIN_RESULTS, LIVE_REJOIN_TAP_AFTER)
    again = (TITLE_TAP + f"{LIVE_REJOIN_PAIRED} await {json.dumps(loopback.P.message['pair_record'])}: {{\n"
             + click(LIVE_REJOIN_LEAVE, *design_centre(battle, "MenuButton"))
             + click(LIVE_REJOIN_LEAVE + 30, *design_centre(battle, "Quit0"))
             + click(LIVE_REJOIN_LEAVE + 60, *box_button(asks=True))
             + f"{LIVE_REJOIN_RESULTS} await \"{keys['results']}\"\n" + road)
    try:
        app, profile, folders = live_players(scratch, servers, maker, data, sheet)
        profiles = {"a": write_language_profile(scratch, "zh-Hans"), "b": profile}
        # The rejoined game plays in a window of its own, the clicks through its window's queue.
        xvfb = Xvfb(os.path.join(scratch, "xvfb.log"))
        try:
            logs = live_lost_runs(scratch, player, app, profiles, folders,
                                  {"a": (first, first_home + 50), "b": (second, 3 * LIVE_LOST_HOLD),
                                   "again": (again, again_home + 50)}, True, xvfb,
                                  {"kill": LIVE_REJOIN_WALKED, "again": LIVE_REJOIN_HELD[-1]})
        finally:
            xvfb.stop()
    finally:
        servers.stop()
    match = servers.entries("match")
    steps = [next(k for k in ("away", "rejoined", "back", "left", "results") if k in e) for e in match
             if {"away", "left", "rejoined", "back", "results"} & e.keys()]
    results = [e["results"] for e in match if "results" in e]
    if steps != ["away", "rejoined", "back", "left", "results"] or results != [{"P1": True, "P2": False}]:
        raise Failure(f"the match server logged {[e for e in match if set(steps) & e.keys()]}")
    if [e.get("granted") for e in servers.entries("game") if "rejoin" in e] != [True]:
        raise Failure(f"the game server's rejoins: {[e for e in servers.entries('game') if 'rejoin' in e]}")
    if kept_results(state) != {"P1": (loopback.WIN["experience"], loopback.WIN["rank_points"]),
                               "P2": (loopback.LOSS["experience"], loopback.LOSS["rank_points"])}:
        raise Failure(f"the accounts keep {kept_results(state)}")
    for run, log in logs.items():
        if len([line for line in log.splitlines() if line.startswith("battle-hash ")]) != 1:
            raise Failure(f"player {run}'s battle did not end once:\n{log[-3000:]}")
    if not snapshot_units(logs["again"]):
        raise Failure("the rejoined player received no units of the running battle")
    # The second player's selections as the match server got them: its chosen card before the
    # kill, and after the rejoin that card alone.
    selected = loopback.P.match_client["announce_selected_unit"]
    chosen = new_guest()["deck"][LIVE_REJOIN_CHOSEN]
    rejoined = next(i for i, e in enumerate(match) if e.get("rejoined") == "P2")
    conns = {e["conn"]: e["cookies"]["account_id"] for e in match if "cookies" in e and "conn" in e}
    kind, data = loopback.P.envelope["type"], loopback.P.envelope["data"]
    sels = [(i, e["got"][data][selected["key"]]) for i, e in enumerate(match)
            if conns.get(e.get("conn")) == "P2" and e.get("got", {}).get(kind) == selected["type"]
            and selected["key"] in (e["got"].get(data) if isinstance(e["got"].get(data), dict) else {})]
    before, after = [v for i, v in sels if i < rejoined], [v for i, v in sels if i > rejoined]
    if not before or before[-1] != chosen or not after or set(after) != {chosen}:
        raise Failure(f"the second player's selections: {before} before its rejoin, {after} after it, not {chosen}")
    frame = lambda run, n: os.path.join(scratch, run, f"frame_{n:06d}.png")  # noqa: E731
    image = lambda run, n: Image.open(frame(run, n)).convert("RGB")  # noqa: E731
    selection_on(image("b", LIVE_REJOIN_CHOSEN_SHOWN), "the second player's battle before its kill", LIVE_REJOIN_CHOSEN,
                 deck)
    selection_on(image("again", LIVE_REJOIN_HAND), "the rejoined battle", LIVE_REJOIN_CHOSEN, deck)
    presence_shown(frame("a", LIVE_REJOIN_AWAY + LIVE_LOST_NOTICE_AFTER), "the first player's battle after the drop",
                   "battle_player_away", "zh-Hans")
    battle_stands_while_away([image("a", n) for n in LIVE_REJOIN_HELD], [image("a", n) for n in LIVE_REJOIN_GOES_ON],
                             "the first player's battle")
    presence_shown(frame("a", LIVE_REJOIN_BACK + LIVE_LOST_NOTICE_AFTER), "the first player's battle after the rejoin",
                   "battle_player_back", "zh-Hans")
    battle_banner_key_pixels(image("again", LIVE_REJOIN_RESULTS + LIVE_REJOIN_TAP_AFTER), "the leaver's banner", False)
    for run, won, result, home in (("a", True, first_result, first_home), ("again", False, again_result, again_home)):
        result_key_pixels(won)(image(run, result), f"player {run}'s result screen")
        paid = loopback.WIN if won else loopback.LOSS
        experience_bar_key_pixels(image(run, result), f"player {run}'s result screen", paid["experience"])
        rank_points_line(frame(run, result), f"player {run}'s result screen", "zh-Hans" if won else "en", paid["rank_points"])
        guided_key_pixels("home")(image(run, home), f"player {run}'s home page after Leave")


# The four-seat search and its battle: four players search in the mode menu's second mode (2 vs
# 2), the first and third in English, the second and fourth in Chinese, each once the one before
# it has captured its LIVE_FOUR_FRAME; each holds at LIVE_FOUR_SEARCH for its search's start (304)
# and its frame LIVE_FOUR_FRAME shows the matchmaking screen (the first, second and third with
# one, two and three searching). The fourth's search pairs the four into one battle, two a side
# (seats in the order they searched: the first and third on the left, their Archers against the
# Spearmen of the second and fourth, whose accounts lead with the Queen of the quick sheet); each
# holds at LIVE_FOUR_HOLD for the pairing and at LIVE_FOUR_ROUND for the first round. The fourth
# leaves by its Menu, "Leave the match" and the box's OK (its frame LIVE_FOUR_BOX shows the box, the
# menu closed), holds at LIVE_FOUR_TAKEN for the game server's answer (141) and at LIVE_FOUR_CLOSED
# for its match connection's close; its frame LIVE_FOUR_HOME shows its home page. The others fight on to the
# results (the first, whose device simulates the battle, holds for them late, as in live-battle)
# and their result screens.
LIVE_FOUR_SEARCH, LIVE_FOUR_FRAME, LIVE_FOUR_HOLD = 801, 850, 900
LIVE_FOUR_CARD, LIVE_FOUR_ROUND, LIVE_FOUR_HEADER = 950, 1000, 1050
LIVE_FOUR_MENU, LIVE_FOUR_LEAVE, LIVE_FOUR_BOX, LIVE_FOUR_OK = 1060, 1090, 1100, 1120
LIVE_FOUR_TAKEN, LIVE_FOUR_CLOSED, LIVE_FOUR_HOME = 1130, 1140, 1200
LIVE_FOUR_RESULTS = {"a": 2500, "b": 1200, "c": 1200}
LIVE_FOUR_TAP_AFTER = 200
LIVE_FOUR_PLAYERS = {"a": "en", "b": "zh-Hans", "c": "en", "d": "zh-Hans"}
LIVE_FOUR_DEVICES = {**PAIR_DEVICES, "c": "0c3c0c3c-0000-4000-8000-00000000000c",
                     "d": "0d4d0d4d-0000-4000-8000-00000000000d"}


def live_four_script(name):
    """A player's road into the search of the second mode (a click at the window), its battle and
    either its leave (the fourth) or its result screen and home."""
    home, menu, battle = prefab_objects("HomePage"), prefab_objects("MatchModeMenu"), prefab_objects("BattleScreen")
    keys = loopback.P.records["match"]
    started = json.dumps({loopback.P.message["type"]: loopback.P.type_of("match_search_started")})[1:-1]
    road = TITLE_TAP + tap(LOGIN_GUEST_FRAME, *chooser_places(LIVE_FOUR_PLAYERS[name] != "en")["Guest"])
    road += tap(PAIR_BATTLE_TAP, *design_centre(home, "Battle")) + click(PAIR_MODE_TAP, *design_centre(menu, "Mode2"))
    road += f"{LIVE_FOUR_SEARCH} await {started}\n"
    road += f"{LIVE_FOUR_HOLD} await {json.dumps(loopback.P.message['pair_record'])}: {{\n"
    # The left side's Archers (card 1 of the new player's deck), the right side's Spearmen (card 0).
    road += tap(LIVE_FOUR_CARD, card_x(1 if name in "ac" else 0, len(new_guest()["deck"])),
                design_centre(battle, "Card0")[1])
    road += f"{LIVE_FOUR_ROUND} await {json.dumps({keys['clock']: loopback.ROUND})}\n"
    if name == "d":
        taken = json.dumps({loopback.P.message["type"]: loopback.P.game_client_types["leave_battle"]})[1:-1]
        return (road + click(LIVE_FOUR_MENU, *design_centre(battle, "MenuButton"))
                + click(LIVE_FOUR_LEAVE, *design_centre(battle, "Quit0"))
                + click(LIVE_FOUR_OK, *box_button(asks=True)) + f"{LIVE_FOUR_TAKEN} await {taken}\n"
                + f"{LIVE_FOUR_CLOSED} await closed\n")
    return road + f"{LIVE_FOUR_RESULTS[name]} await \"{keys['results']}\"\n" + result_road(
        LIVE_FOUR_RESULTS[name], LIVE_FOUR_TAP_AFTER)[0]


def live_four(scratch, player, maker, data, sheet):
    """Four players in a 2 vs 2 battle of the live servers: the servers pair nobody until four
    search (each matchmaking screen, titled for players, shows the four seats and says in its
    language how many of the four the battle waits for are searching), then pair them into one
    battle. The fourth player leaves it by its menu: the servers take its leave (a forfeit, never
    an absence), its window shows its home page at once, and the other three fight on to the
    results, each with its result screen of four rows, its rewards under its own side's heading
    in its language."""
    loopback.CERTS[scratch] = loopback.make_certificates(scratch)
    quick = quick_battle_sheet(scratch, sheet)
    state = os.path.join(scratch, "state")
    import accounts as kept
    os.makedirs(state, mode=0o700)
    book = kept.Accounts(state)
    for name in LIVE_FOUR_PLAYERS:  # P1 to P4; the right side's lead with the quick sheet's Queen
        queen = {"progress_0": 1002, "unit_map_a": {"1001": {"id": 1001, "level": 1}, "1002": {"id": 1002, "level": 1}}}
        book.update_player(book.guest(LIVE_FOUR_DEVICES[name]), **returning_player(kept),
                           **(queen if name in "bd" else {}))
    servers = LocalServers(scratch, state, extra=("--sheet", quick))
    processes, logs = {}, {}
    result_frame, home_frame = result_road(0, LIVE_FOUR_TAP_AFTER)[1:3]
    try:
        app, profile, folders = live_players(scratch, servers, maker, data, quick, LIVE_FOUR_DEVICES)
        profiles = {"en": profile, "zh-Hans": write_language_profile(scratch, "zh-Hans")}
        for name, language in LIVE_FOUR_PLAYERS.items():
            frames = LIVE_FOUR_HOME + 50 if name == "d" else LIVE_FOUR_RESULTS[name] + home_frame + 50
            processes[name] = start_live_player(scratch, player, app, profiles[language], folders, name,
                                                live_four_script(name), frames, paced=True)
            await_capture(scratch, processes[name], name, LIVE_FOUR_FRAME)
        for name in LIVE_FOUR_PLAYERS:
            logs[name] = finish_player(processes.pop(name), os.path.join(scratch, f"{name}.log"), f"player {name}")
    finally:
        for process in processes.values():
            if process.poll() is None:
                process.kill()
        servers.stop()
    four = next(m["mode"] for m in loopback.P.sheet["protocol"]["match_modes"] if m["seats"] == 4)
    searched = [e for e in servers.entries("game") if e.get("got", {}).get(loopback.P.envelope["type"]) ==
                loopback.P.game_client_types["start_matchmaking"]]
    paired = [e["paired"] for e in servers.entries("game") if "paired" in e]
    if [e["got"].get(loopback.P.envelope["data"]) for e in searched] != [four] * 4 or len(paired) != 1:
        raise Failure(f"the game server logged the searches {searched} and the pairings {paired}")
    objects = prefab_objects("MatchmakingScreen")
    image = lambda run, n: Image.open(os.path.join(scratch, run, f"frame_{n:06d}.png")).convert("RGB")  # noqa: E731
    for name, searching in (("a", 1), ("b", 2), ("c", 3)):
        language, shown = LIVE_FOUR_PLAYERS[name], f"player {name}'s 2 vs 2 search"
        frame = image(name, LIVE_FOUR_FRAME)
        reads(frame, shown, "MatchmakingScreen", "Heading", local_text("matchmaking_players", language))
        reads(frame, shown, "MatchmakingScreen", "SeatsNeeded",
              local_text("matchmaking_searching", language).replace("{0}", str(searching)).replace("{1}", "4"))
        seat = objects["Seat3"]["fields"]["Tarq.UISprite"]
        x, y = design_centre(objects, "Seat3")
        if not ink_width(frame, (x, y, seat["width"], seat["height"])):
            raise Failure(f"{shown}: no fourth seat")
    # The leave: taken as a forfeit (the leaver never away), before the results the others played
    # on to; the leaver's home page once its leave was taken, its match's results never its own.
    match = servers.entries("match")
    steps = [(k, e[k]) for e in match for k in ("away", "left", "results") if k in e]
    if steps != [("left", "P4"), ("results", {"P1": True, "P2": False, "P3": True, "P4": False})]:
        raise Failure(f"the match server logged {steps}")
    guided_key_pixels("home")(image("d", LIVE_FOUR_HOME), "the leaver's home page once its leave was taken")
    states = [json.loads(line.split(" ", 2)[2]) for line in logs["d"].splitlines() if line.startswith("match-state ")]
    if not states or any(loopback.P.records["match"]["results"] in state for state in states):
        raise Failure("the leaver's device received no match state, or the match's results")
    win, loss = loopback.WIN, loopback.LOSS
    for name, side, paid in (("a", 0, win), ("b", 1, loss), ("c", 0, win)):
        shown = LIVE_FOUR_RESULTS[name] + result_frame
        result_rewards_in_column(image(name, shown), f"player {name}'s result screen", side, LIVE_FOUR_PLAYERS[name],
                                 (paid["experience"], paid["coins"], paid["rank_points"]))
        guided_key_pixels("home")(image(name, LIVE_FOUR_RESULTS[name] + home_frame), f"player {name}'s home page")


# The custom room: the first player (the host) opens it from the mode menu and, finding no open
# room, creates one; its frames wait at LIVE_ROOM_JOIN_AWAIT for the second player's join (the
# second opens it in the same way once the first has captured LIVE_SECOND_START and joins it). The
# host takes side B and back side A and chats; the second, once the host's line has reached it,
# leaves (the home page shows), opens the room again and joins it again, and chats; once its line
# has reached the host, the host starts: both count down, the host's phase 3 pairs both into the
# room's match, whose battle both start.
LIVE_ROOM_TAP, LIVE_ROOM_JOIN_AWAIT = 760, 801
LIVE_ROOM_SIDE_B_TAP, LIVE_ROOM_SIDE_A_TAP = 850, 900
LIVE_ROOM_CHAT_TAP, LIVE_ROOM_SEND_TAP = 950, 980
LIVE_ROOM_LINE, LIVE_ROOM_SECOND_LINE, LIVE_LOBBY_LINE = "hello", "back", "greetings"
# The second player's: its Escape (the room's Leave) and the OK of the box that asks first (the
# host is in the room; the box captured before the OK), the home page's chat drawer, its line said outside the room
# (the drawer captured once its echo came), Escape, and the room again.
LIVE_ROOM_LEAVE_TAP, LIVE_ROOM_LEAVE_OK_TAP = 820, 850
LIVE_LOBBY_TAP, LIVE_LOBBY_CHAT_TAP, LIVE_LOBBY_SEND_TAP = 870, 920, 950
LIVE_LOBBY_FRAME, LIVE_LOBBY_ESCAPE, LIVE_ROOM_AGAIN_TAP = 1000, 1010, 1050
LIVE_ROOM_SECOND_CHAT_TAP, LIVE_ROOM_SECOND_SEND_TAP = 1150, 1180
LIVE_ROOM_START_TAP = 1050
LIVE_ROOM_COUNT_FRAME = 1200  # the count's lines 4, 3 and 2 stand (one second apart from frame 1053)
LIVE_ROOM_PAIRING_AWAIT = 1300  # the count's end (4 s from 1053) is over
LIVE_ROOM_FRAMES = 1400  # the room's battle has begun (its first record and start came at 1301)


def live_room_script(name):
    """A player's road through the custom room into its battle."""
    chooser, home, menu = prefab_objects("LoginChooserScreen"), prefab_objects("HomePage"), prefab_objects("MatchModeMenu")
    room = prefab_objects("CustomRoomScreen")
    member, level = loopback.P.records["room_member"]["member_id"], loopback.P.records["room_member"]["level"]
    started = json.dumps({loopback.P.records["room"]["phase"]: 1})[1:-1]
    paired = json.dumps(loopback.P.message["pair_record"]) + ": {"
    road = TITLE_TAP + tap(LOGIN_GUEST_FRAME, -180, design_centre(chooser, "Guest")[1])
    road += tap(PAIR_BATTLE_TAP, *design_centre(home, "Battle")) + tap(LIVE_ROOM_TAP, *design_centre(menu, "Room"))

    def chat(at, send, line, screen=room, field="ChatInput", button="ChatSend"):
        return (tap(at, *design_centre(screen, field)) + f"{at + 5} text {line}\n" +
                tap(send, *design_centre(screen, button)) + f"{send + 3} await {line}\n")
    if name == "a":
        road += f"{LIVE_ROOM_JOIN_AWAIT} await {json.dumps({member: 'P2'})[1:-1]}\n"
        # Side B: the host in seat 3, after the free seat 2.
        road += tap(LIVE_ROOM_SIDE_B_TAP, *design_centre(room, "SideB"))
        road += f"{LIVE_ROOM_SIDE_B_TAP + 3} await {json.dumps({level: 0})[1:-1]}}}, {json.dumps({member: 'P1'})[:-1]}\n"
        # Side A; its room change comes before the chat line's echo.
        road += tap(LIVE_ROOM_SIDE_A_TAP, *design_centre(room, "SideA"))
        road += chat(LIVE_ROOM_CHAT_TAP, LIVE_ROOM_SEND_TAP, LIVE_ROOM_LINE)
        road += f"{LIVE_ROOM_SEND_TAP + 4} await {LIVE_ROOM_SECOND_LINE}\n"
        road += tap(LIVE_ROOM_START_TAP, *design_centre(room, "Start")) + f"{LIVE_ROOM_START_TAP + 3} await {started}\n"
    else:
        road += f"{LIVE_ROOM_JOIN_AWAIT} await {LIVE_ROOM_LINE}\n"
        # Escape presses the room's Leave, as its tap does: the box asks first.
        road += f"{LIVE_ROOM_LEAVE_TAP} window key escape\n" + tap(LIVE_ROOM_LEAVE_OK_TAP, *box_button(asks=True))
        road += tap(LIVE_LOBBY_TAP, *design_centre(home, "Menu"))
        road += chat(LIVE_LOBBY_CHAT_TAP, LIVE_LOBBY_SEND_TAP, LIVE_LOBBY_LINE, home, "SideChatInput", "SideChatSend")
        road += f"{LIVE_LOBBY_ESCAPE} window key escape\n"
        road += tap(LIVE_ROOM_AGAIN_TAP, *design_centre(home, "Battle"))
        road += tap(LIVE_ROOM_AGAIN_TAP + 60, *design_centre(menu, "Room"))
        road += chat(LIVE_ROOM_SECOND_CHAT_TAP, LIVE_ROOM_SECOND_SEND_TAP, LIVE_ROOM_SECOND_LINE)
        road += f"{LIVE_ROOM_SECOND_SEND_TAP + 4} await {started}\n"
    return road + f"{LIVE_ROOM_PAIRING_AWAIT} await {paired}\n"


def live_room(scratch, player, maker, data, sheet):
    """Two players through one custom room of the live servers: the first creates it (no room is
    open), the second joins it; the host changes sides and chats, the second leaves (the home page
    shows again), says a line in the home page's chat drawer (it comes back to the drawer alone),
    closes it with Escape, joins again and chats, and each chat line reaches both; the host starts, both
    count down and both start the room's battle. The servers log each step; the host's count frame
    shows both seats and the chat's lines, the second player's frame after its leave the home
    page, and both battle frames the battle's screen (key pixels from the prefabs' numbers)."""
    state = returning_players_state(scratch)
    servers = LocalServers(scratch, state)
    try:
        app, profile, folders = live_players(scratch, servers, maker, data, sheet)
        scripts = {name: live_room_script(name) for name in ("a", "b")}
        logs = live_two_players(scratch, player, app, profile, folders, scripts, {"a": LIVE_ROOM_FRAMES, "b": LIVE_ROOM_FRAMES})
    finally:
        servers.stop()
    game = servers.entries("game")
    rooms = [(e["room_created"], e["host"]) for e in game if "room_created" in e]
    joins = [(e["room_joined"], e["member"]) for e in game if "room_joined" in e]
    leaves = [(e["room_left"], e["member"]) for e in game if "room_left" in e]
    if rooms != [("R1", "P1")] or joins != [("R1", "P2")] * 2 or leaves != [("R1", "P2")]:
        raise Failure(f"the game server's rooms: created {rooms}, joined {joins}, left {leaves}")
    seats = [e["seats"] for e in game if e.get("room") == "R1" and "seats" in e]
    for step in (["P1", "P2", "", ""], ["", "P2", "", "P1"], ["P1", "P2", "", ""], ["P1", "", "", ""]):
        if step not in seats:
            raise Failure(f"the room never had the seats {step}: {seats}")
    chats = [e["got"]["data"] for e in game if e.get("got", {}).get("type") == loopback.P.game_client_types["room_chat"]]
    if chats != [f"Player 1: {LIVE_ROOM_LINE}", f"Player 2: {LIVE_LOBBY_LINE}", f"Player 2: {LIVE_ROOM_SECOND_LINE}"]:
        raise Failure(f"the room's chat lines {chats}")
    if [e["paired"] for e in game if "paired" in e] != [["P1", "P2"]]:
        raise Failure(f"the game server paired {[e for e in game if 'paired' in e]}")
    # Both match connections took their seats in the room's battle, by tickets the log never holds.
    opened = [(e["room"], e["cookies"]["ticket"]) for e in servers.entries("match") if "open" in e]
    if opened != [("R1", "[redacted]")] * 2:
        raise Failure(f"the match server opened {opened}")
    for name, log in logs.items():
        starts = [line for line in log.splitlines() if line.startswith("battle-start ")]
        if len(starts) != 1 or starts[0].split()[1:3] != ["mode", "5"]:
            raise Failure(f"player {name} started the battles {starts}")
    frame = lambda name, n: Image.open(os.path.join(scratch, name, f"frame_{n:06d}.png")).convert("RGB")  # noqa: E731
    # Seven lines and the one that told the host of the second player's leave.
    room_key_pixels(frame("a", LIVE_ROOM_COUNT_FRAME), "the host's count", leaders=(1001, 1001), lines=8)
    # The line the second player said outside the room came back to its home page's drawer (and
    # not into the room: the host's chat holds its eight lines).
    room_chat_lines(frame("b", LIVE_LOBBY_FRAME), "the second player's home chat drawer", 1, "HomePage", "SideChatText")
    asking_box_key_pixels(frame("b", LIVE_ROOM_LEAVE_OK_TAP), "the box before the second player's leave",
                          local_text("room_leave_confirm", "en"))
    guided_key_pixels("home")(frame("b", LIVE_ROOM_AGAIN_TAP), "the second player's home page after its leave")
    for name in ("a", "b"):
        online_battle_key_pixels(frame(name, LIVE_ROOM_FRAMES), f"player {name}'s room battle")


# --- friends on the live servers: a request after a new sign-in, a gift, a room invitation --------
# Ann (an English device) and Bob (a Chinese one), both named, past the guides and today's daily
# reward, at 1/60 s a frame, every tap a click in the window's queue (SDL's dummy window, design
# (x, y) at window (320 + x, 240 - y)). Ann asks Bob by the digits of his id from her friends panel
# before he is signed in (her line that the request went out); Bob then signs in, leaves the
# request's notice alone and finds the request on his friends panel, where he accepts it. Ann,
# told, closes that notice and gifts Bob from her panel; Bob accepts the gift from its notice (the
# popup of its coins). Ann opens a custom room, clicks the room-type icon heading its title (no
# control: nothing changes), then the room's friends button opens her panel beside the room, and
# she invites Bob; the OK of his invitation's notice joins him into her room, which both see
# once Ann has closed her panel.
LIVE_FRIENDS_ANN = {"panel": 550, "line": 650, "told": 651, "friend": 750, "gift": 760, "opened": 1000, "icon": 1010,
                    "room": 1060, "beside": 1100, "invite": 1110, "joined": 1115, "hide": 1150, "seated": 1200,
                    "end": 1250}
# Bob's request notice slides away by itself ten seconds after his sign-in (about frame 340).
# His gift's popup is captured once its cards have grown (0.3 s late and 0.3 s long) after the
# acceptance's answer came. An await comes a few frames after the click whose answer it awaits:
# the click's release, which sends, is in a later frame than its press.
LIVE_FRIENDS_BOB = {"notice": 450, "friends": 1000, "pending": 1050, "accept": 1060, "befriended": 1065, "friend": 1100,
                    "hide": 1120,
                    "gifted": 1121, "gift_ok": 1160, "paid": 1165, "popup": 1250, "close": 1270, "invited": 1271,
                    "invite_ok": 1310, "room": 1350, "stay": 1450}


def live_friends_scripts():
    """Ann's and Bob's roads."""
    title = {o["name"]: o for o in loopback.P.sheet["scenes"]["scenes"][0]["objects"]}
    chooser, home, friends = prefab_objects("LoginChooserScreen"), prefab_objects("HomePage"), prefab_objects("FriendsScreen")
    add, menu, room = prefab_objects("AddFriendPanel"), prefab_objects("MatchModeMenu"), prefab_objects("CustomRoomScreen")
    popup, notice = prefab_objects("RewardPopup"), prefab_objects("ServerNotice")
    # Bob's seat in a room record: his member record's name and level (a friend record holds his
    # id and name too, but no level).
    member = loopback.P.records["room_member"]
    joined = json.dumps({member["display_name"]: "Bob", member["level"]: 0})[1:-4]
    # Ann in Bob's friend list: her friend record's name and join text (her request's notice holds
    # her name under another key).
    friend = loopback.P.records["friend"]
    befriended = json.dumps({friend["name"]: "Ann", friend["join"]: ""})[1:-5]
    close_notice = (design_centre(notice, "Second")[0], store_notice_accept()[1])
    a, b = LIVE_FRIENDS_ANN, LIVE_FRIENDS_BOB

    def signed_in(language):
        return (window_click(10, title["Start"]["position"][:2])
                + window_click(LOGIN_GUEST_FRAME, (CHOOSER_GUEST_X[language], design_centre(chooser, "Guest")[1])))
    ann = (signed_in("en") + window_click(500, design_centre(home, "Friends")) + window_click(560, friends_point(friends, "Add"))
           + window_click(600, design_centre(add, "Input")) + '605 window type "2"\n610 window key return\n'
           + window_click(630, design_centre(add, "Send")) + live_awaits(a["told"], "friend_accepted_notice")
           + window_click(700, close_notice) + window_click(a["gift"], friends_row_button("RowSecond"))
           + window_click(820, friends_point(friends, "Hide")) + window_click(880, design_centre(home, "Battle"))
           + window_click(940, design_centre(menu, "Room")) + window_click(a["icon"], room_icon_point("en", "R1"))
           + window_click(a["room"], design_centre(room, "Friends"))
           + window_click(a["invite"], friends_row_button("RowInvite"))
           + f"{a['joined']} await {joined}\n" + window_click(a["hide"], friends_point(friends, "Hide")))
    bob = (signed_in("zh-Hans") + window_click(b["friends"], design_centre(home, "Friends"))
           + window_click(b["accept"], friends_row_button("RowAccept")) + f'{b["befriended"]} await {befriended}\n'
           + window_click(b["hide"], friends_point(friends, "Hide"))
           + live_awaits(b["gifted"], "gift_notice") + window_click(b["gift_ok"], store_notice_accept())
           + f'{b["paid"]} await {json.dumps(loopback.P.records["player"]["rewards"])}\n'
           + window_click(b["close"], design_centre(popup, "Close")) + live_awaits(b["invited"], "room_invitation_notice")
           + window_click(b["invite_ok"], store_notice_accept()) + f'{b["stay"]} await "never sent"\n')
    return {"a": ann, "b": bob}


def live_friends(scratch, player, maker, data, sheet):
    """Two players' friends against the live local servers (the road above): the kept state holds
    both friends, the gift's coins and nothing left to answer; the servers logged the acceptance,
    the gift's, the invitation and the join of Ann's room. On screen: Ann's panel changed only by
    her line, then listed Bob with his Gift; Bob's panel held the request (its OK and its decline),
    then Ann; his popup the gift's coin; Ann's panel beside her room offered Bob's Invite, and both
    saw the room of two (key pixels from the prefabs' and the sheet's numbers)."""
    state, book = returning_players_book(scratch, {"a": "Ann", "b": "Bob"})
    book.save()
    laid_coins = book.player("P2")["currency_a"]
    servers = LocalServers(scratch, state)
    try:
        app, _, folders = live_players(scratch, servers, maker, data, sheet)
        profiles = {"a": language_profile(scratch, "en"), "b": language_profile(scratch, "zh-Hans")}
        logs = live_two_players(scratch, player, app, profiles, folders, live_friends_scripts(),
                                {"a": LIVE_FRIENDS_ANN["end"], "b": 100000}, second_start=LIVE_FRIENDS_ANN["line"],
                                second_stays=True)
    finally:
        servers.stop()
    import accounts as kept
    book = kept.Accounts(state)
    ann, bob = book.account("P1"), book.account("P2")
    got = (ann.get("friends"), bob.get("friends"), bob["player"]["currency_a"], bob.get("gifts"), bob.get("friend_requests"))
    if got != (["P2"], ["P1"], laid_coins + sheet_rule("gift_coins"), {}, {}):
        raise Failure(f"the kept friends, Bob's coins, gifts and requests are {got}:\n{logs['b'][-2000:]}")
    game = servers.entries("game")
    sent = [(e["conn"], e["got"]["type"], e["got"].get("data")) for e in game if "got" in e]
    types_ = loopback.P.game_client_types
    for kind, data_ in ((types_["accept_friend"], "P1"), (types_["invite_to_room"], {"P2": "P1"}), (types_["join_room"], "R1")):
        if not any(k == kind and d == data_ for _, k, d in sent):
            raise Failure(f"the game server never got {kind} with {data_}: {sent}")
    if not any(k == types_["accept_notice"] for _, k, _ in sent) or {"room_joined": "R1", "member": "P2"} not in game:
        raise Failure(f"no gift accepted, or Bob never joined Ann's room: {[e for e in game if 'room' in json.dumps(e)]}")
    live_friends_frames(os.path.join(scratch, "a"), os.path.join(scratch, "b"))
    live_notices_again(scratch, player, app, profiles["b"], folders["b"], state,
                       loopback.urllib.parse.urlsplit(servers.configuration).port)


# The share screen on the live local servers (1/60 s frames, every tap a click in the window's
# queue): Ann (an English device) and Bob (a Chinese one), past the guides, each opens the friends
# panel and its share screen, then shares (its box, which names the file, closed by its OK),
# copies and saves the invitation (its box up at the end). The game runs as scripts/run.sh starts
# it, without an outbox: what it shares and saves is kept under its documents.
LIVE_SHARE = {"friends": 500, "share": 560, "code": 650, "shared": 700, "shared_box": 740, "shared_ok": 750, "copy": 780,
              "copied": 810, "save": 860, "saved_box": 900, "end": 910}


# Ann's and Bob's balances (coins, gems): six and seven digits on the home page.
LIVE_SHARE_BALANCES = {"P1": (123456, 1234567), "P2": (1234567, 123456)}


def home_balances_clear(frame, balances, language):
    """The home page's coins and gems, six and seven digits, drawn whole at their labels' size
    (their ink as wide as the number in the UI font) and clear of the calendar icon beside them."""
    home = prefab_objects("HomePage")
    calendar_left = design_centre(home, "Calendar")[0] - home["Calendar"]["fields"]["Tarq.UISprite"]["width"] / 2
    for label, amount in zip(("SummaryCoins", "SummaryGems"), balances):
        x, y, w, h = label_box("HomePage", label)
        left = x - w / 2
        columns = ink_columns(frame, ((left + calendar_left) / 2, y, calendar_left - left, h))
        want = text_width(str(amount), home[label]["fields"]["Tarq.UILabel"]["fontSize"], 480)
        if not columns or columns[-1] > calendar_left - left - 3:
            raise Failure(f"{language}: the home page's {amount} ({label}) reaches the calendar icon: ink in {columns[-1:]}"
                          f" of the {calendar_left - left:.0f} columns before it")
        if columns[-1] - columns[0] + 1 < 0.9 * want:
            raise Failure(f"{language}: the home page's {amount} ({label}) is {columns[-1] - columns[0] + 1} columns of ink, "
                          f"not the {want} of the number at its size")


def box_shown(image, name):
    """The message box's one button at its place (its fill left of its label)."""
    bx, by = box_button()
    if any(abs(a - b) > 2 for a, b in zip(image.getpixel(design_point(image, bx - 40, by)), svg_fill("button"))):
        raise Failure(f"{name}: no box's OK")


def live_share_script(language):
    title = {o["name"]: o for o in loopback.P.sheet["scenes"]["scenes"][0]["objects"]}
    chooser, home = prefab_objects("LoginChooserScreen"), prefab_objects("HomePage")
    friends, qr = prefab_objects("FriendsScreen"), prefab_objects("QrShareScreen")
    r = LIVE_SHARE
    return (window_click(10, title["Start"]["position"][:2])
            + window_click(LOGIN_GUEST_FRAME, (CHOOSER_GUEST_X[language], design_centre(chooser, "Guest")[1]))
            + window_click(r["friends"], design_centre(home, "Friends")) + window_click(r["share"], friends_point(friends, "Share"))
            + window_click(r["shared"], design_centre(qr, "QrShare")) + window_click(r["shared_ok"], box_button())
            + window_click(r["copy"], design_centre(qr, "QrCopy"))
            + window_click(r["save"], design_centre(qr, "QrSave")))


def live_share(scratch, player, maker, data, sheet, reader):
    """Each account's invitation on the live local servers (the road above), in English and in
    Chinese: the share screen's QR code, read back from the captured frame, is the invitation text
    the servers gave the account (the sheet's text in the device's language, naming its id); Share
    keeps that text with the picture, whose code reads the same, as files under the game's
    documents, and its box names them; Copy says so; Save keeps the picture there too, its box
    naming the file; Claim looks disabled, nothing being claimable."""
    state, book = returning_players_book(scratch, {"a": "Ann", "b": "Bob"})
    for account, (coins, gems) in LIVE_SHARE_BALANCES.items():
        book.update_player(account, currency_a=coins, currency_b=gems)
    texts = {t["key"]: t for t in loopback.P.sheet["localisation"]["texts"]}
    servers = LocalServers(scratch, state)
    runs = {}
    try:
        app, _, folders = live_players(scratch, servers, maker, data, sheet)
        for name, language in (("a", "en"), ("b", "zh-Hans")):
            config, documents = folders[name]
            script, capture = os.path.join(scratch, f"road-{name}.txt"), os.path.join(scratch, name)
            with open(script, "w") as f:
                f.write(live_share_script(language))
            outbox = os.path.join(documents, "velto")  # the game's documents keep its shares and photos
            process = start_player(player, ["--frames", str(LIVE_SHARE["end"]), "--data", app, "--device-profile",
                                            language_profile(scratch, language), "--input", script, "--capture", capture,
                                            "--capture-every", "10", "--frame-time", PAIR_FRAME_TIME],
                                   capture + ".log", dict(os.environ, XDG_DATA_HOME=documents, XDG_CONFIG_HOME=config))
            runs[name] = (language, capture, outbox, finish_player(process, capture + ".log", "player " + name))
    finally:
        servers.stop()
    claims = [e for e in servers.entries("game") if e.get("got", {}).get("type") == loopback.P.game_client_types["share_request"]]
    if claims:
        raise Failure(f"the servers got claims though nothing was claimable: {claims}")
    for (name, account), (language, capture, outbox, log) in zip((("a", "P1"), ("b", "P2")), runs.values()):
        want = texts["share_invitation"][language].replace("{0}", account)

        def frame(n):
            return os.path.join(capture, f"frame_{n:06d}.png")
        qr_reads(reader, frame(LIVE_SHARE["code"]), want)
        qr_key_pixels(Image.open(frame(LIVE_SHARE["code"])).convert("RGB"), f"{language}: the share screen's picture")
        shared = sorted(os.listdir(outbox))
        with open(os.path.join(outbox, "Shared", "share-1.txt"), encoding="utf-8") as f:
            if f.read() != want + "\n":  # the share's line
                raise Failure(f"{language}: Share handed on another text than {want!r}")
        qr_reads(reader, os.path.join(outbox, "Shared", "share-1.png"), want)
        photos = os.listdir(os.path.join(outbox, "Photos")) if os.path.isdir(os.path.join(outbox, "Photos")) else []
        if photos != ["photo-1.png"]:
            raise Failure(f"{language}: Save kept the photos {photos} (the documents hold {shared})")
        qr_reads(reader, os.path.join(outbox, "Photos", "photo-1.png"), want)
        home_balances_clear(frame(LIVE_SHARE["friends"] - 10), LIVE_SHARE_BALANCES[account], language)
        box_shown(Image.open(frame(LIVE_SHARE["shared_box"])).convert("RGB"), f"{language}: after Share")
        box_shown(Image.open(frame(LIVE_SHARE["saved_box"])).convert("RGB"), f"{language}: after Save")
        copied = Image.open(frame(LIVE_SHARE["copied"])).convert("RGB")
        reads(copied, f"{language}: the toast after Copy", "QrShareScreen", "QrToast", texts["qr_copied"][language])
        sprite_at(copied, language, "QrShareScreen", "QrClaim", "button_disabled", 32, 5, "the unclaimable Claim",
                  DISABLED_TINT)


# Invitations at the window against the live local servers, the other player a client of the
# servers' own beside the game (1/60 s frames, every tap a click in the window's queue). Bob (a
# Chinese device): Ann invites him into her room and leaves it before his OK: the servers withdraw
# the invitation, whose bar goes (no OK is left to press, no box); she invites him into a second
# room, which his OK joins; then she signs in on another device, and the room passes to Bob. Ann
# (an English device): her invitation of Bob from the friends panel beside her room.
ROOM_GONE_LINE = "my room is gone"
LIVE_INVITED_BOB = {"invited": 520, "gone": 540, "withdrawn": 560, "box": 600, "again": 650, "join": 690,
                    "passed": 700, "room": 750, "end": 780}
LIVE_INVITING_ANN = {"friends_home": 480, "hide_home": 530, "battle": 560, "room": 620, "friends": 700, "invite": 760, "told": 765, "hide": 800, "room_told": 850,
                     "again": 860, "escape": 910, "escaped": 950, "end": 960}


def live_invited_scripts():
    title = {o["name"]: o for o in loopback.P.sheet["scenes"]["scenes"][0]["objects"]}
    chooser, home, box = prefab_objects("LoginChooserScreen"), prefab_objects("HomePage"), prefab_objects("MessageBox")
    menu, room, friends = prefab_objects("MatchModeMenu"), prefab_objects("CustomRoomScreen"), prefab_objects("FriendsScreen")
    notice, room_keys = loopback.P.records["notice"], loopback.P.records["room"]

    def signed_in(language):
        return (window_click(10, title["Start"]["position"][:2])
                + window_click(LOGIN_GUEST_FRAME, (CHOOSER_GUEST_X[language], design_centre(chooser, "Guest")[1])))
    b, a = LIVE_INVITED_BOB, LIVE_INVITING_ANN
    bob = (signed_in("zh-Hans") + live_awaits(b["invited"], "room_invitation_notice")
           + f'{b["gone"]} await {ROOM_GONE_LINE}\n' + live_awaits(b["withdrawn"], "room_invitation_withdrawn")
           + f'{b["again"]} await {json.dumps({notice["value"]: "R2"})[1:-1]}\n' + window_click(b["join"], store_notice_accept())
           + f'{b["passed"]} await {json.dumps({room_keys["host_id"]: "P2"})[1:-1]}\n')
    ann = (signed_in("en") + window_click(a["friends_home"], design_centre(home, "Friends"))
           + window_click(a["hide_home"], friends_point(friends, "Hide")) + window_click(a["battle"], design_centre(home, "Battle"))
           + window_click(a["room"], design_centre(menu, "Room")) + window_click(a["friends"], design_centre(room, "Friends"))
           + window_click(a["invite"], friends_row_button("RowInvite"))
           + f'{a["told"]} await "{loopback.P.message["type"]}": {loopback.P.game_client_types["invite_to_room"]}\n'
           + window_click(a["hide"], friends_point(friends, "Hide"))
           + window_click(a["again"], design_centre(room, "Friends")) + f'{a["escape"]} window key escape\n')
    return {"b": bob, "a": ann}


def live_invited(scratch, player, maker, data, sheet):
    """The invitation roads above against the live local servers. Bob's invitation into a room that
    has closed is withdrawn: its bar goes and nothing is left to press; his OK of the second joins
    him, and once Ann signs in elsewhere his room's chat says that she left
    and that he hosts now (its four lines, the last one's ink as wide as its text). Ann's room's
    chat says that her invitation went out to Bob (its three lines, the last as wide as its text);
    Escape over her friends panel beside the room (the panel first opened on her home page, before
    the room) closes the panel alone: her room stays, its chat as it was, and the servers heard no
    leave of it."""
    import asyncio
    state, book = returning_players_book(scratch, {"a": "Ann", "b": "Bob"})
    with book.change() as accounts:
        accounts["P1"]["friends"], accounts["P2"]["friends"] = ["P2"], ["P1"]
    scripts = live_invited_scripts()
    servers = LocalServers(scratch, state)

    def logged(entry):
        deadline = time.monotonic() + RUN_LIMIT  # only ends a run gone wrong
        while not any(all(e.get(k) == v for k, v in entry.items()) for e in servers.entries("game")):
            if time.monotonic() > deadline:
                raise Failure(f"the servers never logged {entry}")
            time.sleep(0.05)

    async def ask(ws, role, data=None):
        answer = await loopback.ask(ws, role, data)
        if answer[loopback.M["result"]] is not True:
            raise Failure(f"the servers refused Ann's {role}: {answer}")
        return answer

    async def ann_beside_bob():
        process = runs["b"]
        await asyncio.get_running_loop().run_in_executor(None, logged, {"account": "P2"})
        ann, _ = await loopback.live_sign_in(scratch, servers, PAIR_DEVICES["a"])
        await ask(ann, "create_room")
        await ask(ann, "invite_to_room", {"P2": "P1"})
        await ask(ann, "leave_room")
        # A line of the home pages' chat, which Bob's road awaits before its OK: the room has gone.
        await loopback.send(ann, loopback.P.game_client_types["room_chat"], data=ROOM_GONE_LINE)
        await asyncio.get_running_loop().run_in_executor(None, await_capture, scratch, process, "b", LIVE_INVITED_BOB["box"])
        await ask(ann, "create_room")
        await ask(ann, "invite_to_room", {"P2": "P1"})
        await asyncio.get_running_loop().run_in_executor(None, logged, {"room_joined": "R2", "member": "P2"})
        again, _ = await loopback.live_sign_in(scratch, servers, PAIR_DEVICES["a"])
        ended = await asyncio.get_running_loop().run_in_executor(
            None, finish_player, process, os.path.join(scratch, "b.log"), "Bob's run")
        await again.close()
        return ended

    async def bob_beside_ann(done):
        bob, _ = await loopback.live_sign_in(scratch, servers, PAIR_DEVICES["b"])
        while not done.is_set():  # read on, so that the servers never find him a reader too slow
            try:
                await asyncio.wait_for(bob.recv(), 0.2)
            except asyncio.TimeoutError:
                pass
        await bob.close()
    try:
        app, _, folders = live_players(scratch, servers, maker, data, sheet)
        logs = {}
        runs = {"b": start_live_player(scratch, player, app, language_profile(scratch, "zh-Hans"), folders, "b", scripts["b"],
                                       LIVE_INVITED_BOB["end"])}
        logs["b"] = asyncio.run(ann_beside_bob())
        import threading
        done = threading.Event()
        beside = threading.Thread(target=lambda: asyncio.run(bob_beside_ann(done)))
        beside.start()
        try:
            logged({"account": "P2"})
            process = start_live_player(scratch, player, app, language_profile(scratch, "en"), folders, "a", scripts["a"],
                                        LIVE_INVITING_ANN["end"], run="a")
            logs["a"] = finish_player(process, os.path.join(scratch, "a.log"), "Ann's run")
        finally:
            done.set()
            beside.join()
    finally:
        servers.stop()
    texts = {t["key"]: t for t in loopback.P.sheet["localisation"]["texts"]}

    def frame(name, n):
        return Image.open(os.path.join(scratch, name, f"frame_{n:06d}.png")).convert("RGB")
    # The closed room's invitation withdrawn: no bar's OK is left over Bob's home page.
    withdrawn = frame("b", LIVE_INVITED_BOB["box"])
    if all(abs(a - c) <= 2 for a, c in zip(withdrawn.getpixel(design_point(withdrawn, *store_notice_accept())),
                                           svg_fill("button"))):
        raise Failure("Bob's home page after the room closed still shows the withdrawn invitation's OK")
    game = servers.entries("game")
    if [e for e in game if e.get("room_refused") == "join_room"]:
        raise Failure("a join of the closed room was sent")
    room_chat_lines(frame("b", LIVE_INVITED_BOB["room"]), "Bob's room after Ann signed in elsewhere", 4,
                    last=(texts["room_host_now"]["zh-Hans"], texts["room_welcome"]["zh-Hans"]))
    room_chat_lines(frame("a", LIVE_INVITING_ANN["room_told"]), "Ann's room after her invitation", 3,
                    last=(texts["room_invite_sent"]["en"].replace("{0}", "Bob"), texts["room_welcome"]["en"]))
    room_chat_lines(frame("a", LIVE_INVITING_ANN["escaped"]), "Ann's room after Escape over her friends panel", 3,
                    last=(texts["room_invite_sent"]["en"].replace("{0}", "Bob"), texts["room_welcome"]["en"]))
    game = servers.entries("game")
    window = [e["conn"] for e in game if e.get("account") == "P1"][-1]  # her game's connection
    left = [e for e in game if e.get("conn") == window and e.get("got", {}).get("type") == loopback.P.game_client_types["leave_room"]]
    if left:
        raise Failure(f"Escape over Ann's friends panel left her room: {left}")


# A refused acceptance against the live local servers (1/60 s frames, every tap a click in the
# window's queue): Cat, whose list of one holds Dan already, asked Ann (an English device) and Bob
# (a Chinese one); each in turn signs in, and the OK of Cat's request notice as it rests (211)
# is refused by the servers (Cat's list is full); the box says so, its OK closes it, and the
# home page's Friends opens the panel, where Cat's request still waits with its two answers.
LIVE_REFUSED_ROAD = {"notice": 450, "accept": 470, "told": 480, "box": 500, "confirm": 510, "friends": 560,
                     "panel": 650}


def live_refused_script(language):
    title = {o["name"]: o for o in loopback.P.sheet["scenes"]["scenes"][0]["objects"]}
    chooser, home, box = prefab_objects("LoginChooserScreen"), prefab_objects("HomePage"), prefab_objects("MessageBox")
    r = LIVE_REFUSED_ROAD
    return (window_click(10, title["Start"]["position"][:2])
            + window_click(LOGIN_GUEST_FRAME, (CHOOSER_GUEST_X[language], design_centre(chooser, "Guest")[1]))
            + live_awaits(r["notice"], "friend_request_notice") + window_click(r["accept"], store_notice_accept())
            + f'{r["told"]} await "friend_their_list_full"\n' + window_click(r["confirm"], box_button())
            + window_click(r["friends"], design_centre(home, "Friends")))


def live_refused(scratch, player, maker, data, sheet):
    """The acceptance of a request whose sender's friend list is full, on the live local servers
    (the road above), in English and in Chinese: the servers got each 211 and refused it with its
    text, which the box over the home page shows (its ink the width of the sheet's text in the
    player's language); the friends panel then lists the request with its OK and its decline;
    the kept state holds each request still to answer and no new friend."""
    state, book = returning_players_book(scratch, {"a": "Ann", "b": "Bob"})
    cat, dan = book.guest("0c3c0c3c-0000-4000-8000-00000000000c"), book.guest("0d4d0d4d-0000-4000-8000-00000000000d")
    book.update_player(cat, display_name="Cat", hide_name_flag=False, friend_capacity=1)
    with book.change() as accounts:
        accounts[cat]["friends"], accounts[dan]["friends"] = [dan], [cat]
        for asked in ("P1", "P2"):
            accounts[asked]["friend_requests"] = {cat: cat}
    servers = LocalServers(scratch, state)
    try:
        app, _, folders = live_players(scratch, servers, maker, data, sheet)
        logs = {}
        for name, language in (("a", "en"), ("b", "zh-Hans")):
            profile = language_profile(scratch, language)
            process = start_live_player(scratch, player, app, profile, folders, name, live_refused_script(language),
                                        LIVE_REFUSED_ROAD["panel"])
            logs[name] = finish_player(process, os.path.join(scratch, name + ".log"), "player " + name)
    finally:
        servers.stop()
    game = servers.entries("game")
    accepted = [e["got"].get("data") for e in game if e.get("got", {}).get("type") == loopback.P.game_client_types["accept_friend"]]
    if accepted != [cat, cat]:
        raise Failure(f"the servers got the acceptances {accepted}, not Cat's from each player:\n{logs['b'][-2000:]}")
    import accounts as kept
    book = kept.Accounts(state)
    got = {n: (book.account(n).get("friends", []), book.account(n).get("friend_requests")) for n in ("P1", "P2")}
    if got != {"P1": ([], {cat: cat}), "P2": ([], {cat: cat})}:
        raise Failure(f"the kept friends and requests after the refusals are {got}")
    texts = {t["key"]: t for t in loopback.P.sheet["localisation"]["texts"]}
    friends = prefab_objects("FriendsScreen")
    ax, ay = friends_row_button("RowAccept")
    aw = friends["RowAccept"]["fields"]["Tarq.UISprite"]["width"]
    dx, dy = friends_row_button("RowDecline")
    dw = friends["RowDecline"]["fields"]["Tarq.UISprite"]["width"]
    for name, language in (("a", "en"), ("b", "zh-Hans")):
        def frame(n):
            return Image.open(os.path.join(scratch, name, f"frame_{n:06d}.png")).convert("RGB")
        boxed = frame(LIVE_REFUSED_ROAD["box"])
        message_box_key_pixels(boxed, f"{language}: the refusal's box")
        reads(boxed, f"{language}: the refusal's box", "MessageBox", "Text", texts["friend_their_list_full"][language])
        # The close sprite's disc 7 of its 32 units left of its centre, between the cross's arms.
        fill_checks([(ax - 0.4 * aw, ay, "button", "the request's OK"), (ax + 0.4 * aw, ay, "button", "the request's OK"),
                     (dx - dw * 7 / 32, dy, "close", "the request's decline")])(
            frame(LIVE_REFUSED_ROAD["panel"]), f"{language}: the friends panel after the refusal")


# Bob's next sign-ins with a request (Cat's) and a gift (Ann's) waiting: the first session lets
# both notices go by themselves (ten seconds each, one after the other), the options' Disconnect
# and Start sign in again, and the OK of each notice as it comes answers that notice.
LIVE_AGAIN = {"disconnect": 1400, "start": 1500, "request": 1600, "request_ok": 1610, "gift": 1650, "gift_ok": 1660,
              "end": 1700}


def live_notices_again(scratch, player, app, profile, folder, state, web_port):
    """At a sign-in after another of the run, whose bars came from the pool, the bar on screen
    is the one its OK answers: the request's (its subject and caption the bar shows), then the
    gift's; the servers got the acceptance of Cat's request and then of Ann's gift."""
    import accounts as kept
    book = kept.Accounts(state)
    cat = book.guest("0c3c0c3c-0000-4000-8000-00000000000c")
    book.update_player(cat, display_name="Cat", hide_name_flag=False)
    with book.change() as accounts:
        accounts["P2"]["friend_requests"] = {cat: cat}
        accounts["P2"]["gifts"] = {"G9": {"from": "P1", "coins": 10}}
    servers = LocalServers(scratch, state, web_port)
    a = LIVE_AGAIN
    title, home = {o["name"]: o for o in loopback.P.sheet["scenes"]["scenes"][0]["objects"]}, prefab_objects("HomePage")
    options = prefab_objects("OptionsScreen")
    road = (window_click(10, title["Start"]["position"][:2]) + window_click(1300, design_centre(home, "Options"))
            + window_click(a["disconnect"], design_centre(options, "Disconnect")) + window_click(a["start"], title["Start"]["position"][:2])
            + window_click(a["request_ok"], store_notice_accept()) + window_click(a["gift_ok"], store_notice_accept()))
    config, documents = folder
    script, capture = os.path.join(scratch, "again.txt"), os.path.join(scratch, "again")
    with open(script, "w") as f:
        f.write(road)
    try:
        run_player(player, ["--frames", str(a["end"]), "--data", app, "--device-profile", profile, "--input", script,
                            "--capture", capture, "--capture-every", "50", "--frame-time", PAIR_FRAME_TIME],
                   capture + ".log", dict(os.environ, XDG_DATA_HOME=documents, XDG_CONFIG_HOME=config))
    finally:
        servers.stop()
    game = servers.entries("game")
    second = max(e["conn"] for e in game if "conn" in e)
    answers = [(e["got"]["type"], e["got"].get("data")) for e in game if e.get("conn") == second and "got" in e]
    types_ = loopback.P.game_client_types
    if answers != [(types_["accept_friend"], cat), (types_["accept_notice"], "G9")]:
        raise Failure(f"the second sign-in's two OKs sent {answers}, not Cat's acceptance and then the gift's")
    captions = {t["key"]: t["zh-Hans"] for t in loopback.P.sheet["localisation"]["texts"]}
    for frame, subject, caption in ((a["request"], "Cat", "notice_caption_0"), (a["gift"], "Ann", "notice_caption_5")):
        image = Image.open(os.path.join(capture, f"frame_{frame:06d}.png")).convert("RGB")
        notice_shows(image, f"the bar before OK at frame {frame}", subject, captions[caption])


def notice_shows(image, name, subject, caption):
    """The notice bar resting under the 480-high root shows one subject and caption: its text's ink,
    between the bar's left edge and its accept button, spans the two texts' widths and their 10
    apart (the UI font's widths), not another notice's."""
    notice = prefab_objects("ServerNotice")
    _, y = store_notice_accept()
    bar = notice["Background"]["fields"]["Tarq.UISprite"]
    left = -bar["width"] / 2
    right = design_centre(notice, "Accept")[0] - notice["Accept"]["fields"]["Tarq.UISprite"]["width"] / 2
    px = image.load()
    x0, top = design_point(image, left + 8, y + 12)
    x1, bottom = design_point(image, right - 4, y - 12)
    ink = [x for x in range(x0, x1) if any(min(px[x, row]) >= 150 for row in range(top, bottom))]
    sizes = (notice["Subject"]["fields"]["Tarq.UILabel"]["fontSize"], notice["Caption"]["fields"]["Tarq.UILabel"]["fontSize"])
    want = text_width(subject, sizes[0], 480) + 10 + text_width(caption, sizes[1], 480)
    if not ink or abs((max(ink) - min(ink) + 1) - want) > 8:
        raise Failure(f"{name}: the bar's text ink spans {[min(ink), max(ink)] if ink else []}, not the {want:.0f} "
                      f"of \"{subject}\" and \"{caption}\"")


def live_friends_frames(ann, bob):
    """The roads' frames, checked from the prefabs' and the sheet's numbers."""
    def image(folder, n):
        return Image.open(os.path.join(folder, f"frame_{n:06d}.png")).convert("RGB")
    a, b = LIVE_FRIENDS_ANN, LIVE_FRIENDS_BOB
    friends = prefab_objects("FriendsScreen")
    differ_only_in_boxes(os.path.join(ann, f"frame_{a['panel']:06d}.png"), os.path.join(ann, f"frame_{a['line']:06d}.png"),
                         {"the request's line": request_line_band()}, ["the request's line"])

    def row_button(name, sprite, what, inner=0.4):
        x, y = friends_row_button(name)
        width = friends[name]["fields"]["Tarq.UISprite"]["width"]
        return [(x - inner * width, y, sprite, what), (x + inner * width, y, sprite, what)]
    accept = row_button("RowAccept", "button", "the request's OK on Bob's panel")
    dx, dy = friends_row_button("RowDecline")
    # The close sprite's disc 7 of its 32 units left of its centre, between the cross's arms.
    decline = [(dx - friends["RowDecline"]["fields"]["Tarq.UISprite"]["width"] * 7 / 32, dy, "close", "the request's decline")]
    fill_checks(accept + decline)(image(bob, b["pending"]), "Bob's friends panel with Ann's request")
    # Accepted: the row is Ann's, her Gift where the request's OK began.
    fill_checks([(accept[0][0], accept[0][1], "panel", "Ann's row where the request's OK was")] +
                row_button("RowSecond", "button", "Ann's Gift", 0.3))(image(bob, b["friend"]), "Bob's panel listing Ann")
    fill_checks(row_button("RowSecond", "button", "Bob's Gift", 0.3))(image(ann, a["friend"]), "Ann's panel listing Bob")
    popup = prefab_objects("RewardPopup")
    cx, cy = design_centre(popup, "CardIcon")
    coins_icon = next(r["sprite"] for r in sheet_rows("Rewards") if r["key"] == sheet_text("patterns", "reward_coins_key"))
    fill_checks([(-250, -150, "panel", "the popup's background"),
                 (cx - popup["CardIcon"]["fields"]["Tarq.UISprite"]["width"] * 10 / 32, cy + REWARD_ONE_ROW_Y, coins_icon,
                  "the gift's coin")])(image(bob, b["popup"]), "Bob's popup of the gift")
    room = prefab_objects("CustomRoomScreen")
    # The room-type icon heading the title is no control: its click changes nothing on the room
    # (but the friends-online count beside the Friends button, which Bob's sign-in may change).
    online = room["FriendsOnline"]
    ox, oy = design_centre(room, "FriendsOnline")
    first, last = room_title_ink(image(ann, a["opened"]), "Ann's room", icon=True)
    if not first + 2 <= room_icon_point("en", "R1")[0] <= last - 2:
        raise Failure(f"Ann's click at {room_icon_point('en', 'R1')} misses the room-type icon's ink from {first} to {last}")
    differ_only_in_boxes(os.path.join(ann, f"frame_{a['opened']:06d}.png"), os.path.join(ann, f"frame_{a['icon'] + 40:06d}.png"),
                         {"the friends-online count": (ox, oy, online["collider"]["size"][0], online["collider"]["size"][1])},
                         [])
    lx, ly = design_centre(room, "Leave")
    leave = room["Leave"]["fields"]["Tarq.UISprite"]["width"]
    fill_checks(row_button("RowInvite", "button", "Bob's Invite beside the room", 0.3) +
                [(lx - 0.4 * leave, ly, "button", "the room's Leave beside the panel")])(
        image(ann, a["beside"]), "Ann's friends panel beside her room")
    # Ann's two lines and the one that told her that her invitation went out.
    room_key_pixels(image(ann, a["seated"]), "Ann's room with Bob", leaders=(1001, 1001), lines=3)
    room_key_pixels(image(bob, b["room"]), "Bob in Ann's room", leaders=(1001, 1001), lines=2)


# --- the player's actions against the live local servers ------------------------------------------
# Two players the test lays down in the servers' state, written by the servers' own accounts
# module (both past the guides: named, with experience): Ann, whose daily reward is open, and Bob,
# who claimed his today. Ann's road at 1/60 s a frame: Start and Guest; the daily screen over the
# home page, its Claim and the reward popup; the shop's friend slots bought; the exchange's first
# offer; the friends panel's Add with Bob's id; once Bob's acceptance arrived, the profile's e-mail
# sign-up with the verification code the servers show, then a second address for the signed-in
# account (bound with its session token); the friends panel again, listing Bob, and Bob's row's
# Gift. Bob's road: Start and Guest; the notice of Ann's request and its Accept; the notice of her
# gift and its Accept, the reward popup of its coins; then he stays signed in until Ann's road is
# over. Ann again after her password changed elsewhere: the saved log-in is refused
# with its reason and forgotten, so the next Start opens the chooser.
LIVE_ACTIONS_CODE_SEED = 11
LIVE_DEVICES = {"ann": "0a1a0a1a-0000-4000-8000-0000000000aa", "bob": "0b2b0b2b-0000-4000-8000-0000000000bb"}
LIVE_ANN_EMAIL, LIVE_ANN_PASSWORD, LIVE_ANN_NEW_EMAIL = "ann@example.org", "pw-ann-4711", "ann.b@example.org"
LIVE_ANN_FRAMES = 3200
# Ann's captured moments.
LIVE_DAILY, LIVE_REWARD, LIVE_SHOP, LIVE_BOUGHT, LIVE_EXCHANGE, LIVE_EXCHANGED = 600, 700, 850, 1050, 1250, 1350
LIVE_FRIENDS_EMPTY, LIVE_NOT_LOGGED_IN, LIVE_SAVED, LIVE_LOGGED_IN, LIVE_REBOUND, LIVE_FRIENDS = \
    1500, 1950, 2350, 2450, 2950, 3100
LIVE_REQUEST_LINE = 1650  # the sender's line that the request went out, its drift under way
LIVE_BOB_NOTICE = 470  # the notice has rested by its Accept tap, however early it came
# Bob's frame before his wait for Ann's request (450): from there he is held until Ann's frame of
# the sender's line is captured, so that his acceptance comes after it however busy the machine.
LIVE_BOB_HELD = 440
LIVE_GIFT, LIVE_GIFTED = 3110, 3200  # Ann's tap on Bob's Gift; her panel after it
LIVE_BOB_GIFT, LIVE_BOB_REWARD = 600, 700  # Bob's wait for the gift's notice (its Accept 20 frames on); his popup
REWARD_ONE_ROW_Y = 76
LIVE_REFUSED, LIVE_CHOOSER = 150, 400  # the second run of Ann


def live_code(seed, n=0):
    """The n-th verification code of servers started with the code seed (their test aid)."""
    import random
    chosen = random.Random(seed)
    codes = [f"{chosen.randrange(10 ** 6):06d}" for _ in range(n + 1)]
    return codes[n]


def live_awaits(frame, role):
    """An input line: the frame waits for a server message of the role (its type's text)."""
    return f'{frame} await "{loopback.P.message["type"]}": {loopback.P.type_of(role)}\n'


def live_ann_script():
    chooser, home, daily = prefab_objects("LoginChooserScreen"), prefab_objects("HomePage"), prefab_objects("DailyRewardScreen")
    popup, dialog, exchange = prefab_objects("RewardPopup"), prefab_objects("PurchaseDialog"), prefab_objects("ExchangeScreen")
    friends, add, shop = prefab_objects("FriendsScreen"), prefab_objects("AddFriendPanel"), prefab_objects("ShopScreen")
    profile, panel, box = prefab_objects("ProfileScreen"), prefab_objects("LoginPanel"), prefab_objects("MessageBox")
    bob_digits = live_actions_ids()[1][1:]  # the id field takes digits
    return (TITLE_TAP + tap_point(320, design_centre(chooser, "Guest"))
            + tap_point(620, design_centre(daily, "DailyClaim")) + tap_point(760, design_centre(popup, "Close"))
            + tap_point(820, design_centre(home, "Shop")) + tap_point(900, store_cell(1))
            + tap_point(960, design_centre(dialog, "Buy")) + tap_point(1100, design_centre(shop, "Close"))
            + tap_point(1160, design_centre(home, "Exchange")) + tap_point(1260, store_cell(0, "ExchangeScreen", "List", "Offer"))
            + tap_point(1400, design_centre(exchange, "Close"))
            + tap_point(1460, design_centre(home, "Friends")) + tap_point(1520, friends_point(friends, "Add"))
            + tap_point(1580, design_centre(add, "Input")) + f"1585 text {bob_digits}\n1590 text done\n"
            + tap_point(1610, design_centre(add, "Send")) + live_awaits(LIVE_REQUEST_LINE + 1, "friend_accepted_notice")
            + tap_point(1800, friends_point(friends, "Hide"))
            + tap_point(1860, design_centre(home, "Profile")) + tap_point(1960, design_centre(profile, "EmailLogin"))
            + tap_point(2040, design_centre(panel, "Identifier")) + f"2045 text {LIVE_ANN_EMAIL}\n2050 text done\n"
            + tap_point(2070, design_centre(panel, "Submit"))
            + tap_point(2170, design_centre(panel, "Password")) + f"2175 text {LIVE_ANN_PASSWORD}\n2180 text done\n"
            + tap_point(2200, design_centre(panel, "Code")) + f"2205 text {live_code(LIVE_ACTIONS_CODE_SEED)}\n2210 text done\n"
            + tap_point(2230, design_centre(panel, "Submit")) + tap_point(2400, box_button())
            # A second address for the signed-in account: bound with its session token.
            + tap_point(2480, design_centre(profile, "EmailChange"))
            + tap_point(2560, design_centre(panel, "Identifier")) + f"2565 text {LIVE_ANN_NEW_EMAIL}\n2570 text done\n"
            + tap_point(2590, design_centre(panel, "Submit"))
            + tap_point(2690, design_centre(panel, "Password")) + f"2695 text {LIVE_ANN_PASSWORD}\n2700 text done\n"
            + tap_point(2720, design_centre(panel, "Code")) + f"2725 text {live_code(LIVE_ACTIONS_CODE_SEED, 1)}\n2730 text done\n"
            + tap_point(2750, design_centre(panel, "Submit")) + tap_point(2900, box_button())
            + tap_point(2980, design_centre(profile, "Close")) + tap_point(3030, design_centre(home, "Friends"))
            + tap_point(LIVE_GIFT, live_gift_button()))


def request_line_band():
    """The band the sender's line drifts along: the whole view's width at the floating notice's
    place, its back's height."""
    notice = prefab_objects("FloatingNotice")
    _, y = notice["FloatingNotice"]["position"]
    return (0, y, 640, notice["Back"]["fields"]["Tarq.UISprite"]["height"])


def friends_row_button(button, row=0):
    """A button of a row of the friends panel: the row's own button place, the first row hung
    from the list's window top (as the scroll view's reset puts it), each next one a row and its
    cell margins below."""
    friends = prefab_objects("FriendsScreen")
    height = friends["FriendRow"]["fields"]["Tarq.UISprite"]["height"]
    margin = friends["Table"]["fields"]["Tarq.UITable"]["cellMargin"]["y"]
    clip = friends["Scroll"]["fields"]["Tarq.UIPanel"]["baseClipRegion"]
    top = design_centre(friends, "Scroll")[1] + clip["y"] + clip["w"] / 2
    return (design_centre(friends, "Table")[0] + friends[button]["position"][0] + STORE_FRIENDS_X,
            top - height / 2 - row * (height + 2 * margin))


def live_gift_button():
    """The Gift of the friends panel's first row."""
    return friends_row_button("RowSecond")


def live_bob_script():
    chooser = prefab_objects("LoginChooserScreen")
    # After the gift's acceptance Bob waits for a message no server sends: he stays signed in
    # (online) until the test ends his run.
    return (TITLE_TAP + tap_point(320, design_centre(chooser, "Guest")) + live_awaits(450, "friend_request_notice")
            + tap_point(LIVE_BOB_NOTICE, store_notice_accept()) + live_awaits(LIVE_BOB_GIFT, "gift_notice")
            + tap_point(LIVE_BOB_GIFT + 20, store_notice_accept()) + '800 await "never sent"\n')


def live_actions_ids():
    return ("P1", "P2")  # the first two accounts of the laid-down state


def live_actions_state(state):
    """Ann and Bob in the servers' state, written by the servers' own accounts module."""
    import accounts as kept
    os.makedirs(state, mode=0o700)
    book = kept.Accounts(state)
    ann, bob = book.guest(LIVE_DEVICES["ann"]), book.guest(LIVE_DEVICES["bob"])
    if (ann, bob) != live_actions_ids():
        raise Failure(f"the laid-down accounts are {ann} and {bob}")
    book.update_player(ann, display_name="Ann", hide_name_flag=False, experience=120, last_daily_date="2000-01-01 12:00:00")
    book.update_player(bob, display_name="Bob", hide_name_flag=False, experience=120, last_daily_date=kept.now_text())
    return book.data["accounts"][ann]["player"], book.data["accounts"][bob]["player"]


def sheet_rows(name):
    return loopback.table_rows(loopback.P.sheet, name)


def sheet_rule(role):
    """The sheet's rule of the role (tables.json rules), which the game and the servers read."""
    return loopback.game_content.rules(loopback.P.sheet)[role]


def differ_only_in_boxes(a, b, boxes, must):
    """Two 640 x 480 frames differ only inside the boxes (design rectangles (x, y, width, height)
    about their centres, by name), and inside each box of `must`."""
    screen = {n: (320 + x - w / 2 - 1, 240 - y - h / 2 - 1, 320 + x + w / 2 + 1, 240 - y + h / 2 + 1)
              for n, (x, y, w, h) in boxes.items()}
    inside = {n: 0 for n in screen}
    for i, j in pixels_over(channel_gaps(Image.open(a).convert("RGB"), Image.open(b).convert("RGB")), 0):
        hit = [n for n, (l, t, r, bt) in screen.items() if l <= i <= r and t <= j <= bt]
        if not hit:
            named = ", ".join(sorted(screen)) if len(screen) <= 4 else f"every one of the {len(screen)} boxes"
            raise Failure(f"{os.path.basename(a)} and {os.path.basename(b)} differ at {(i, j)}, outside {named}")
        for n in hit:
            inside[n] += 1
    for n in must:
        if not inside[n]:
            raise Failure(f"{n} shows the same in {os.path.basename(a)} and {os.path.basename(b)}")


def label_box(prefab, name, dx=0.0, dy=0.0):
    """A label's design rectangle (its centre, width and height) in its prefab laid at the view's
    centre (moved by dx, dy): its position is the point of its pivot (0 to 8: top left to bottom
    right, row by row; 4 the centre)."""
    objects = prefab_objects(prefab)
    x, y = design_centre(objects, name)
    label = objects[name]["fields"]["Tarq.UILabel"]
    w, h = label["width"], label["height"]
    column, row = label.get("pivot", 4) % 3, label.get("pivot", 4) // 3
    return (x + dx + (1 - column) * w / 2, y + dy - (1 - row) * h / 2, w, h)


def ink_columns(frame, box):
    """The columns of a label's box that hold text ink (a pixel far from the box's ground, its
    commonest colour)."""
    from collections import Counter
    image = Image.open(frame).convert("RGB")
    x, y, w, h = box
    left, top = int(320 + x - w / 2), int(240 - y - h / 2)
    ground = Counter(image.getpixel((left + i, top + j)) for i in range(int(w)) for j in range(int(h))).most_common(1)[0][0]
    return [i for i in range(int(w)) if any(sum(abs(p - q) for p, q in zip(image.getpixel((left + i, top + j)), ground)) > 150
                                            for j in range(int(h)))]


def live_actions_frames(capture, bob_capture):
    """The frames of the road, checked from the prefabs' and the sheet's numbers."""
    def frame(n, folder=capture):
        return os.path.join(folder, f"frame_{n:06d}.png")
    daily = prefab_objects("DailyRewardScreen")
    # The daily screen of day 1: its first slot in the highlight sprite, the others in the plain one.
    texts = loopback.game_content.pattern_texts(loopback.P.sheet)
    image = Image.open(frame(LIVE_DAILY)).convert("RGB")
    # Ann, a new account, owns the daily rewards' units: her slots show their amounts.
    daily_key_pixels(image, "the daily screen", [int(u) for u in new_guest()["unit_map_b"]])
    slot = daily["Day0Frame"]["fields"]["Tarq.UISprite"]
    fill_checks([(design_centre(daily, f"Day{i}Frame")[0] - slot["width"] / 2 + 4, design_centre(daily, f"Day{i}Frame")[1],
                  texts["daily_frame_highlight" if i == 0 else "daily_frame"], f"day {i + 1}'s slot")
                 for i in range(6)])(image, "the daily screen of day 1")
    popup = prefab_objects("RewardPopup")
    cx, cy = design_centre(popup, "CardIcon")
    cy += REWARD_ONE_ROW_Y  # the popup lays a single row of cards at this height
    reward = sheet_rows("Rewards")
    day_one = min(sheet_rows("DailyRewards"), key=lambda row: row["day"])
    coins_icon = next(r["sprite"] for r in reward if r["key"] == day_one["currency"])
    # The coin's fill 10 of its 32 SVG units left of its centre (inside its rim, beside its bar).
    left = popup["CardIcon"]["fields"]["Tarq.UISprite"]["width"] * 10 / 32
    fill_checks([(-250, -150, "panel", "the popup's background"), (cx - left, cy, coins_icon, "the day's reward icon")])(
        Image.open(frame(LIVE_REWARD)).convert("RGB"), "the reward popup")
    # The shop's coins and the friend slots' price change, nothing else; the exchange's two balances.
    cell = store_cell(1)
    shop_cell = prefab_objects("ShopScreen")
    price = label_box("ShopScreen", "CellPrice", cell[0] - design_centre(shop_cell, "Cell")[0], cell[1] - design_centre(shop_cell, "Cell")[1])
    differ_only_in_boxes(frame(LIVE_SHOP), frame(LIVE_BOUGHT),
                         {"coins": label_box("ShopScreen", "CurrencyA"), "friend slots price": price}, ["coins", "friend slots price"])
    # The exchange: its two balances and the line that says what it spent and gained.
    boxes = {"coins": label_box("ExchangeScreen", "Ordinary"), "gems": label_box("ExchangeScreen", "Premium"),
             "what it did": label_box("ExchangeScreen", "Result")}
    differ_only_in_boxes(frame(LIVE_EXCHANGE), frame(LIVE_EXCHANGED), boxes, ["coins", "gems", "what it did"])
    before, after = (ink_columns(frame(n), boxes["coins"]) for n in (LIVE_EXCHANGE, LIVE_EXCHANGED))
    # 511 coins then 1011: one digit more, a few more columns of ink.
    if not (before and len(after) > len(before) + 3):
        raise Failure(f"the exchange's coins label does not widen by a digit: {before} then {after}")
    # The profile: not logged in, the e-mail-saved box, then the logged-in rows with the e-mail.
    profile = prefab_objects("ProfileScreen")
    ex, ey = design_centre(profile, "EmailLogin")
    fill_checks([(ex - 60, ey, "button", "the not-logged-in e-mail button")])(
        Image.open(frame(LIVE_NOT_LOGGED_IN)).convert("RGB"), "the profile before the sign-up")
    message_box_key_pixels(Image.open(frame(LIVE_SAVED)).convert("RGB"), "the e-mail-saved box")
    logged_in = []
    for name in ("Password", "Logout", "EmailChange"):
        x, y = design_centre(profile, name)
        width = profile[name]["fields"]["Tarq.UISprite"]["width"]
        logged_in += [(x - 0.4 * width, y, "button", f"the {name} button"), (x + 0.4 * width, y, "button", f"the {name} button")]
    ix, iy = design_centre(profile, "EmailIcon")
    logged_in += [(ex - 60, ey + 30, "panel", "the background where the e-mail button stood")]
    fill_checks(logged_in)(Image.open(frame(LIVE_LOGGED_IN)).convert("RGB"), "the profile after the sign-up")
    if not ink_columns(frame(LIVE_LOGGED_IN), label_box("ProfileScreen", "EmailText")):
        raise Failure("the profile shows no e-mail address")
    # The second address bound: only the e-mail row's text changed.
    differ_only_in_boxes(frame(LIVE_LOGGED_IN), frame(LIVE_REBOUND), {"e-mail": label_box("ProfileScreen", "EmailText")},
                         ["e-mail"])
    # Bob in the friends panel: its count and its first row are all that changed.
    friends = prefab_objects("FriendsScreen")
    row = friends["FriendRow"]["fields"]["Tarq.UISprite"]
    tx, _ = design_centre(friends, "Table")
    margin = friends["Table"]["fields"]["Tarq.UITable"]["cellMargin"]
    # The table hangs its rows from its top, each in its cell margin, and the scroll view's reset
    # to its top pivot puts the first row's top at its clip region's top; the panel rests within
    # 12 pixels of the root's right edge.
    clip = friends["Scroll"]["fields"]["Tarq.UIPanel"]["baseClipRegion"]
    top = design_centre(friends, "Scroll")[1] + clip["y"] + clip["w"] / 2
    first = (tx + STORE_FRIENDS_X, top - row["height"] / 2, row["width"] + 2 * margin["x"] + 24,
             row["height"] + 2 * margin["y"] + 8)
    # The sender's line: the panel as it was but for the line, which drifts along its band.
    differ_only_in_boxes(frame(LIVE_FRIENDS_EMPTY), frame(LIVE_REQUEST_LINE), {"the request's line": request_line_band()},
                         ["the request's line"])
    differ_only_in_boxes(frame(LIVE_FRIENDS_EMPTY), frame(LIVE_FRIENDS),
                         {"count": label_box("FriendsScreen", "Count", STORE_FRIENDS_X), "first row": first,
                          "the home page's friends online": label_box("HomePage", "FriendsOnline")},
                         ["count", "first row", "the home page's friends online"])
    # Bob's notices of Ann's request and of her gift.
    notice = prefab_objects("ServerNotice")
    ax, ay = store_notice_accept()
    aw = notice["Accept"]["fields"]["Tarq.UISprite"]["width"]
    for n, what in ((LIVE_BOB_NOTICE, "friend request"), (LIVE_BOB_GIFT + 20, "gift")):
        fill_checks([(ax - 0.4 * aw, ay, "button", "the notice's accept button"), (-250, ay + 30, "panel", "the notice's bar")])(
            Image.open(frame(n, bob_capture)).convert("RGB"), f"Bob's {what} notice")
    # The gift: Ann's panel changed only in its gifts-left line and Bob's row (the list rebuilt
    # with the count the servers sent); Bob's reward popup shows the gift's coins.
    differ_only_in_boxes(frame(LIVE_FRIENDS), frame(LIVE_GIFTED),
                         {"gifts left": label_box("FriendsScreen", "Capacity", STORE_FRIENDS_X), "Bob's row": first},
                         ["gifts left"])
    fill_checks([(-250, -150, "panel", "the popup's background"), (cx - left, cy, coins_icon, "the gift's coin")])(
        Image.open(frame(LIVE_BOB_REWARD, bob_capture)).convert("RGB"), "Bob's reward popup")


def live_actions(scratch, player, maker, data, sheet):
    """The players' actions against the live local servers, each effect checked in the servers'
    state (by the sheet's prices and rules) and on screen."""
    loopback.CERTS[scratch] = loopback.make_certificates(scratch)
    state = os.path.join(scratch, "state")
    laid, laid_bob = live_actions_state(state)
    ann, bob = live_actions_ids()
    servers = LocalServers(scratch, state, extra=["--code-seed", str(LIVE_ACTIONS_CODE_SEED)])
    try:
        # A stranger's wrong codes of Ann's second address, which no account holds yet, lock nobody
        # else: her signed-in device, whose requests carry its session, gets the bind's code.
        api = loopback.live_addresses(scratch, servers)[0]
        for n in range(loopback.kept_accounts.CONTACT_FAILURES):
            loopback.live_post(scratch, api, loopback.live_form("register_by_email", email=LIVE_ANN_NEW_EMAIL, pw="x",
                                                                ecode=f"{n:06d}", rdev=f"stranger-{n}"))
        app = game_data.make(maker, data, sheet, os.path.join(scratch, "game"), servers.configuration, servers.remote)
        game_data.write_profile(os.path.join(scratch, "game"), loopback.CERTS[scratch][0])
        profile = os.path.join(scratch, "game", "profile.json")
        folders = {name: pair_player(scratch, name) for name in ("ann", "bob")}

        guide_key = next(k["key"] for k in loopback.P.sheet["preferences"]["keys"] if k["role"] == "guide_done")

        def start(name, script_text, frames, captures):
            config, documents = folders[name]
            if not os.path.exists(config):
                # Every guide done for the player's account: the road is the actions', not the guides'.
                account = dict(zip(("ann", "bob"), live_actions_ids()))[name]
                lay_preferences(app, config, {guide_key.replace("{}", account, 1).replace("{}", str(g), 1): 1
                                              for g in LIVE_GUIDES})
                lay_vendor_id(app, config, LIVE_DEVICES[name])
            script = os.path.join(scratch, f"{name}.txt")
            with open(script, "w") as f:
                f.write(script_text)
            capture = os.path.join(scratch, name)
            return start_player(player, ["--frames", str(frames), "--data", app, "--device-profile", profile,
                                         "--input", script, "--capture", capture, "--capture-every", str(captures),
                                         "--frame-time", demo_road.FRAME_TIME],
                                capture + ".log", dict(os.environ, XDG_DATA_HOME=documents, XDG_CONFIG_HOME=config))
        bob_run = start("bob", live_bob_script(), 100000, 10)
        ann_run = start("ann", live_ann_script(), LIVE_ANN_FRAMES, 50)
        hold_until_captured(bob_run, os.path.join(scratch, "bob", f"frame_{LIVE_BOB_HELD:06d}.png"),
                            ann_run, os.path.join(scratch, "ann", f"frame_{LIVE_REQUEST_LINE:06d}.png"))
        ann_log = finish_player(ann_run, os.path.join(scratch, "ann.log"), "Ann's road")
        # Bob's road goes on past Ann's gift: his reward popup, then his wait.
        deadline = time.monotonic() + RUN_LIMIT  # only ends a run gone wrong
        while not os.path.exists(os.path.join(scratch, "bob", f"frame_{LIVE_BOB_REWARD + 10:06d}.png")):
            if bob_run.poll() is not None or time.monotonic() > deadline:
                raise Failure("Bob's road never reached the reward popup of Ann's gift")
            time.sleep(0.05)
        bob_run.terminate()
        finish_player(bob_run, os.path.join(scratch, "bob.log"), "Bob's road")
    finally:
        servers.stop()
    # The servers' state: Ann's purse, slots, day and friend by the sheet's numbers, her e-mail on
    # her own account (no new one); Bob her friend.
    kept = loopback.stored_accounts(state)
    shop = {row["id"]: row for row in sheet_rows("Shop")}
    day_one = min(sheet_rows("DailyRewards"), key=lambda row: row["day"])
    slots, offer = shop[2], next(row for row in sheet_rows("Shop") if row["kind"] == "exchange")
    capacity = laid["friend_capacity"]
    coins = laid["currency_a"] + (day_one["amount"] if day_one["currency"] == "coins" else 0) \
        - ((capacity + 10) // slots["amount"]) * slots["coinPrice"] + offer["amount"]
    want = {"currency_a": coins, "currency_b": laid["currency_b"] - offer["gemPrice"], "friend_capacity": capacity + slots["amount"]}
    got = {role: kept[ann]["player"].get(role) for role in want}
    if got != want:
        raise Failure(f"Ann's kept player holds {got}, not the sheet's {want}:\n{ann_log[-2000:]}")
    if sorted(kept) != [ann, bob] or kept[ann]["email"] != LIVE_ANN_NEW_EMAIL or not kept[ann]["password"]:
        raise Failure(f"the sign-up and the second address did not bind Ann's own account: {sorted(kept)}, "
                      f"{kept[ann]['email']!r}")
    binds = [e for e in servers.entries("web") if e.get("fields") == [f["key"] for f in loopback.P.form_roles["bind_email"]["fields"]]]
    refused = [e for e in servers.entries("web") if "refused" in e]
    strangers = [{"form": "register_by_email", "refused": "code_wrong"}] * loopback.kept_accounts.CONTACT_FAILURES
    if len(binds) != 1 or refused != strangers:
        raise Failure(f"the second address took {len(binds)} bind forms, or a form but the stranger's was refused: {refused}")
    if kept[ann].get("daily_claims") != 1 or kept[ann].get("friends") != [bob] or kept[bob].get("friends") != [ann]:
        raise Failure(f"daily claims {kept[ann].get('daily_claims')}, friends {kept[ann].get('friends')} and "
                      f"{kept[bob].get('friends')}")
    # Ann's gift: one of her day's gifts gone, its coins Bob's, nothing left unanswered.
    gifts = (kept[ann].get("gifts_left"), kept[bob]["player"]["currency_a"], kept[bob].get("gifts"))
    if gifts != (sheet_rule("gifts_per_day") - 1, laid_bob["currency_a"] + sheet_rule("gift_coins"), {}):
        raise Failure(f"after the gift Ann has {gifts[0]} left and Bob {gifts[1]} coins and the gifts {gifts[2]}")
    code_line = f"verification code for {LIVE_ANN_EMAIL}: {live_code(LIVE_ACTIONS_CODE_SEED)}"
    if code_line not in servers.lines():
        raise Failure("the servers never showed Ann's verification code")
    live_actions_frames(os.path.join(scratch, "ann"), os.path.join(scratch, "bob"))
    # Ann's password changed elsewhere: the saved log-in is refused with the sheet's reason and
    # forgotten, and the next Start opens the chooser (not "removed from the server").
    import accounts as kept_accounts
    book = kept_accounts.Accounts(state)
    book.set_password(ann, "changed-elsewhere")
    book.save()
    servers = LocalServers(scratch, state, loopback.urllib.parse.urlsplit(servers.configuration).port)
    try:
        os.rename(os.path.join(scratch, "ann"), os.path.join(scratch, "ann-road"))
        box = prefab_objects("MessageBox")
        again = start("ann", TITLE_TAP + tap_point(200, box_button()) + tap_point(260, (0, 0)),
                      LIVE_CHOOSER, 50)
        finish_player(again, os.path.join(scratch, "ann.log"), "Ann's second start")
    finally:
        servers.stop()
    refused = Image.open(os.path.join(scratch, "ann", f"frame_{LIVE_REFUSED:06d}.png")).convert("RGB")
    message_box_key_pixels(refused, "the refused log-in's box")
    chooser_key_pixels(False)(Image.open(os.path.join(scratch, "ann", f"frame_{LIVE_CHOOSER:06d}.png")).convert("RGB"),
                              "the chooser after the refused log-in")
    login_fields = [f["key"] for f in loopback.P.form_roles["login"]["fields"]]
    logins = [e for e in servers.entries("web") if e.get("fields") == login_fields]
    refusals = [e for e in servers.entries("web") if "refused" in e]
    if len(logins) != 1 or refusals != [{"form": "login", "refused": loopback.P.web["credentials_refused_answer"]}]:
        raise Failure(f"the second start posted {len(logins)} log-ins, refused as {refusals}, not one saved log-in refused")


# --- the collection and a chest against the live local servers ------------------------------------
# One player the test lays down in the servers' state as the collection road's scenario holds it
# (named, level 16, 500 coins and 20 gems, the squad of eight, twelve units unlocked, leaders 1001
# at level 1 and 1002 at level 3, current), with a small chest locked in its second slot and every
# guide done. Its road, at 0.02 s a frame as the scenario's: the collection road (147, 107, 108,
# its frames the scenario run's goldens), then the detail panel and the collection closed, the
# home page's chest cell, its panel's unlock (149), the cell again, its panel's open at once for
# gems (151) and the reward popup of the chest's contents.
LIVE_UNITS_DEVICE = "0c3c0c3c-0000-4000-8000-0000000000cc"
LIVE_CHEST_SLOT = 1
LIVE_CHEST_TAP, LIVE_CHEST_UNLOCK, LIVE_CHEST_AGAIN, LIVE_CHEST_OPEN = 1600, 1700, 1850, 1960
LIVE_CHEST_LOCKED, LIVE_CHEST_UNLOCKING, LIVE_CHEST_COST, LIVE_CHEST_REWARD = 1650, 1800, 1950, 2100


def live_units_script():
    lay = collection_layout()
    home = prefab_objects("HomePage")
    slot = design_centre(home, f"Cell{LIVE_CHEST_SLOT}Chest")
    # The chest window slides to x -120 at the slot's height, kept on the page; its action button in it.
    action = home["ChestAction"]["position"]
    action = (-120 + action[0], live_chest_window_y(home) + action[1])
    # A fresh preference store asks how to sign in: the chooser's Guest, long before the road's
    # first tap on the home page.
    road = collection_road()
    guest = tap_point(LOGIN_GUEST_FRAME, design_centre(prefab_objects("LoginChooserScreen"), "Guest"))
    return (TITLE_TAP + guest + road[len(TITLE_TAP):] + design_tap(1310, *lay["panel"]("DetailClose"))
            + design_tap(1370, *design_centre(lay["screen"], "Close"))
            + design_tap(LIVE_CHEST_TAP, *slot) + design_tap(LIVE_CHEST_UNLOCK, *action)
            + design_tap(LIVE_CHEST_AGAIN, *slot) + design_tap(LIVE_CHEST_OPEN, *action))


def live_chest_window_y(home):
    """The chest window's height on the page: the slot's, kept inside the page's background."""
    reach = home["HomeBackground"]["fields"]["Tarq.UISprite"]["height"] / 2 - home["ChestWindow"]["fields"]["Tarq.UISprite"]["height"] / 2
    return min(max(design_centre(home, f"Cell{LIVE_CHEST_SLOT}")[1], -reach), reach)


def live_chest_key_pixels(frame):
    """The home page's chest cell and panel from the prefabs' numbers: the cell's chest picture
    (the chest kind's sprite) while it holds one; the chest window slid in beside the cell with its
    action button; the reward popup's two cards, the chest's coins and gems."""
    home = prefab_objects("HomePage")
    sx, sy = design_centre(home, f"Cell{LIVE_CHEST_SLOT}Chest")
    chest = next(r["id"] for r in sheet_rows("Chests"))
    prefix = sheet_text("patterns", "chest_sprite_prefix")
    window = home["ChestWindow"]["fields"]["Tarq.UISprite"]
    wy = live_chest_window_y(home)
    ax, ay = home["ChestAction"]["position"]
    aw = home["ChestAction"]["fields"]["Tarq.UISprite"]["width"]
    points = []
    if frame in (LIVE_CHEST_LOCKED, LIVE_CHEST_COST):
        points += [(-120 - window["width"] / 2 + 12, wy - 20, "panel", "the chest window"),
                   (-120 + ax - 0.4 * aw, wy + ay, "button", "the chest window's action button")]
    if frame == LIVE_CHEST_UNLOCKING:
        points += [(sx, sy, f"{prefix}{chest}", "the unlocking chest's picture")]
    if frame == LIVE_CHEST_REWARD:
        popup = prefab_objects("RewardPopup")
        cx, cy = design_centre(popup, "CardIcon")
        left = popup["CardIcon"]["fields"]["Tarq.UISprite"]["width"] * 10 / 32
        sprites = {r["key"]: r["sprite"] for r in sheet_rows("Rewards")}
        # Two cards in one row: x -68 and 48 (the row's start half a card left of the centre).
        points += [(-250, -150, "panel", "the popup's background"),
                   (cx - 68 - left, cy + REWARD_ONE_ROW_Y, sprites["coins"], "the chest's coins"),
                   (cx + 48, cy + REWARD_ONE_ROW_Y + 2, sprites["gems"], "the chest's gems")]
    return fill_checks(points)


def live_units(scratch, player, maker, data, sheet):
    """The collection's leader, upgrade and squad swap and a chest unlocked and opened at once
    against the live local servers: the requests the servers got; their effects in the kept state
    by the sheet's rules (the squad slot, the current leader, the upgrade's level and price, the
    chest slot emptied, its gems paid and its contents added); the collection's frames as the
    scenario run's goldens (the live answers are the scenario's) and the chest's frames by their
    key pixels."""
    import accounts as kept_accounts
    from protocol_sheet import game_content
    loopback.CERTS[scratch] = loopback.make_certificates(scratch)
    state = os.path.join(scratch, "state")
    os.makedirs(state, mode=0o700)
    with open(os.path.join(HERE, "..", "peers", "scenarios", "collection_road.json")) as f:
        laid = {k: v for k, v in json.load(f)["records"]["player_record"].items() if k != "account_id"}
    book = kept_accounts.Accounts(state)
    account = book.guest(LIVE_UNITS_DEVICE)
    book.update_player(account, **{**laid, **returning_player(kept_accounts)})
    book.data["accounts"][account]["chests"] = [{"kind": 0, "start": ""}, {"kind": next(r["id"] for r in sheet_rows("Chests")),
                                                                           "start": ""}]
    book.save()
    servers = LocalServers(scratch, state)
    try:
        app = game_data.make(maker, data, sheet, os.path.join(scratch, "game"), servers.configuration, servers.remote)
        profile = os.path.join(scratch, "profile.json")
        with open(profile, "w") as f:
            json.dump({"model": "iPhone8,1", "languages": ["en"], "trustedCertificates": "ca.pem"}, f)
        config, documents = pair_player(scratch, "units")
        guide_key = next(k["key"] for k in loopback.P.sheet["preferences"]["keys"] if k["role"] == "guide_done")
        lay_preferences(app, config, {guide_key.replace("{}", account, 1).replace("{}", str(g), 1): 1 for g in LIVE_GUIDES})
        lay_vendor_id(app, config, LIVE_UNITS_DEVICE)
        script = os.path.join(scratch, "units.txt")
        with open(script, "w") as f:
            f.write(live_units_script())
        capture = os.path.join(scratch, "road")
        run_player(player, ["--frames", str(LIVE_CHEST_REWARD), "--frame-time", "0.02", "--random-seed", "7", "--data", app,
                            "--device-profile", profile, "--input", script, "--capture", capture, "--capture-every", "50"],
                   capture + ".log", dict(os.environ, XDG_DATA_HOME=documents, XDG_CONFIG_HOME=config))
    finally:
        servers.stop()
    t = loopback.P.game_client_types
    asked = [(e["got"]["type"], e["got"].get("data")) for e in servers.entries("game")
             if e.get("got", {}).get("type") in (t["unlock_unit"], t["upgrade_unit"], t["set_squad_slot"], t["start_chest_unlock"],
                                                 t["open_chest"], t["open_chest_now"])]
    want = [(t["set_squad_slot"], {"1": 8}), (t["unlock_unit"], 1001), (t["upgrade_unit"], 1001),
            (t["start_chest_unlock"], LIVE_CHEST_SLOT), (t["open_chest_now"], LIVE_CHEST_SLOT)]
    if asked != want:
        raise Failure(f"the game server got {asked}, not {want}")
    kept = loopback.stored_accounts(state)[account]
    hours = sheet_rows("Chests")[0]["hours"]
    rules = game_content.rules(loopback.P.sheet)
    cost = -(-hours * 3600 // rules["chest_seconds_per_gem"])  # a gem a started stretch: the unlock had just begun
    player_kept = kept["player"]
    got = (player_kept["deck"], player_kept["progress_0"], player_kept["unit_map_a"]["1001"], player_kept["currency_a"],
           player_kept["currency_b"], kept["chests"][LIVE_CHEST_SLOT])
    squad = list(laid["deck"])
    squad[1] = 8
    upgrade = 1 * rules["upgrade_coins_per_level"]
    want = (squad, 1001, {"id": 1001, "level": 2}, laid["currency_a"] - upgrade + hours * rules["chest_coins_per_hour"],
            laid["currency_b"] - cost + hours * rules["chest_gems_per_hour"], {"kind": 0, "start": ""})
    if got != want:
        raise Failure(f"the kept player holds {got}, not {want}")
    for frame in COLLECTION_FRAMES:
        matches_golden(os.path.join(capture, f"frame_{frame:06d}.png"), f"collection_frame_{frame:06d}",
                       collection_key_pixels_of(frame))
    for frame in (LIVE_CHEST_LOCKED, LIVE_CHEST_UNLOCKING, LIVE_CHEST_COST, LIVE_CHEST_REWARD):
        live_chest_key_pixels(frame)(Image.open(os.path.join(capture, f"frame_{frame:06d}.png")).convert("RGB"),
                                     f"frame {frame}")


# --- the finished guides kept: a kill right after one, and a second device ------------------------

# Ann (an account with an e-mail address and password, named, past her daily reward, the sheet's
# new account's collection, her guided battles finished and so in her account's list) signs in on
# her phone with her address, meets the squad guide there and is killed (SIGKILL) as soon as the
# game server hears that it finished; her phone's next start (its saved log-in) guides her no
# more, and neither does a second device, new, on which she signs in with her address.
LIVE_GUIDES_DEVICE = "0d4d0d4d-0000-4000-8000-0000000000dd"
LIVE_GUIDES_SQUAD_TAPS = ((1000, "TeamTab"), (1100, "ReserveCard"), (1200, "Use"), (1300, "SquadSlot"))
LIVE_GUIDES_AGAIN_FRAMES = 900
# On the second device, its home page's squad tab and, over the list, the mouse wheel turned
# toward the person: the list scrolls down, as a drag up would move it.
LIVE_GUIDES_TEAM_TAB, LIVE_GUIDES_BEFORE_WHEEL, LIVE_GUIDES_WHEEL = 700, 800, 810


def live_guides_wheel_script():
    """The second device's road: the e-mail log-in, the squad tab, the wheel over the list."""
    x, y = live_guides_list_window()[:2]
    return (email_road_script(False) + tap_point(LIVE_GUIDES_TEAM_TAB, design_centre(prefab_objects("HomePage"), "TeamTab"))
            + f"{LIVE_GUIDES_WHEEL - 5} window move {320 + x:g} {240 - y:g}\n{LIVE_GUIDES_WHEEL} window wheel 0 -3\n")


def live_guides_list_window():
    """The collection list's window (its panel's clip region) as a design box (x, y, width, height)."""
    screen = prefab_objects("UnitCollectionScreen")
    x, y = design_centre(screen, "Content")
    clip = screen["Content"]["fields"]["Tarq.UIPanel"]["baseClipRegion"]
    return (x + clip["x"], y + clip["y"], clip["z"], clip["w"])


def live_guides_state(state):
    """Ann in the servers' state, by their own accounts module; her account id."""
    import accounts as kept
    os.makedirs(state, mode=0o700)
    book = kept.Accounts(state)
    ann = book.guest(LIVE_GUIDES_DEVICE)
    book.update_player(ann, display_name="Ann", guides_done=[1001, 1002, 1003], **returning_player(kept))
    account, _ = book.register("email", EMAIL_ADDRESS, EMAIL_PASSWORD, book.new_code("email", EMAIL_ADDRESS), LIVE_GUIDES_DEVICE)
    if account != ann:
        raise Failure(f"the e-mail address went to {account}, not Ann's guest account {ann}")
    return ann


def live_guides_squad_script():
    at = demo_road.places(loopback.P.sheet)
    return email_road_script(False) + "".join(tap_point(frame, at[what]) for frame, what in LIVE_GUIDES_SQUAD_TAPS)


def guide_steps_of(log):
    with open(log, errors="replace") as f:
        return [tuple(int(v) for v in line.split()[1:3]) for line in f if line.startswith("guide-step ")]


def live_guides(scratch, player, maker, data, sheet):
    """The squad guide played to its end on Ann's phone and the game killed once the game server
    got its finish (109): the phone's preference file holds the done mark, the servers' state her
    account's list with the guide, and the phone's next start shows no guide; a second, new device
    signing in with her e-mail address and password reaches her home page with no guide either."""
    loopback.CERTS[scratch] = loopback.make_certificates(scratch)
    state = os.path.join(scratch, "state")
    ann = live_guides_state(state)
    servers = LocalServers(scratch, state)
    try:
        app = game_data.make(maker, data, sheet, os.path.join(scratch, "game"), servers.configuration, servers.remote)
        game_data.write_profile(os.path.join(scratch, "game"), loopback.CERTS[scratch][0])
        profile = os.path.join(scratch, "game", "profile.json")
        phone, documents = pair_player(scratch, "phone")
        lay_vendor_id(app, phone, LIVE_GUIDES_DEVICE)
        environment = dict(os.environ, XDG_DATA_HOME=documents, XDG_CONFIG_HOME=phone)
        road = os.path.join(scratch, "squad.txt")
        with open(road, "w") as f:
            f.write(live_guides_squad_script())
        killed = os.path.join(scratch, "killed.log")
        process = start_player(player, ["--frames", "100000", "--data", app, "--device-profile", profile, "--input", road,
                                        "--frame-time", "0.0166667", "--battle-trace"], killed, environment)
        t = loopback.P.game_client_types
        finished = lambda: [e for e in servers.entries("game") if e.get("got", {}).get("type") == t["guide_done"]]
        deadline = time.monotonic() + RUN_LIMIT  # only ends a run gone wrong
        while not finished() and process.poll() is None and time.monotonic() < deadline:
            time.sleep(0.02)
        process.kill()
        process.wait()
        process.log_file.close()
        if [e["got"].get("data") for e in finished()] != [1102]:
            with open(killed, errors="replace") as f:
                raise Failure(f"the game server heard the finished guides {finished()}, not the squad guide's:\n{f.read()[-3000:]}")
        guide_key = next(k["key"] for k in loopback.P.sheet["preferences"]["keys"] if k["role"] == "guide_done")
        mark = f"i\t{guide_key.replace('{}', ann, 1).replace('{}', '1102', 1)}\t1"
        stores = [os.path.join(d, f) for d, _, files in os.walk(phone) for f in files if f == "preferences"]
        if not any(mark in open(p, encoding="utf-8").read().splitlines() for p in stores):
            raise Failure(f"the killed game's preference store {stores} does not hold the squad guide's mark {mark!r}")
        again = os.path.join(scratch, "again.txt")
        with open(again, "w") as f:
            f.write(TITLE_TAP)
        run_player(player, ["--frames", str(LIVE_GUIDES_AGAIN_FRAMES), "--data", app, "--device-profile", profile, "--input", again,
                            "--frame-time", "0.0166667", "--battle-trace"], os.path.join(scratch, "again.log"), environment)
        tablet, tablet_documents = pair_player(scratch, "tablet")
        os.makedirs(tablet)
        email = os.path.join(scratch, "email.txt")
        with open(email, "w") as f:
            f.write(live_guides_wheel_script())
        capture = os.path.join(scratch, "tablet")
        run_player(player, ["--frames", str(LIVE_GUIDES_AGAIN_FRAMES), "--data", app, "--device-profile", profile, "--input", email,
                            "--frame-time", "0.0166667", "--battle-trace", "--capture", capture, "--capture-every", "100"],
                   os.path.join(scratch, "tablet.log"),
                   dict(os.environ, XDG_DATA_HOME=tablet_documents, XDG_CONFIG_HOME=tablet))
        signed = [e["account"] for e in servers.entries("game") if "account" in e]
    finally:
        servers.stop()
    for name in ("again", "tablet"):
        if guide_steps_of(os.path.join(scratch, f"{name}.log")):
            raise Failure(f"the {name} run was guided again: {guide_steps_of(os.path.join(scratch, name + '.log'))}")
    if signed != [ann] * 3:
        raise Failure(f"the game server signed in {signed}, not Ann's account three times")
    kept = loopback.stored_accounts(state)[ann]["player"]
    if kept.get("guides_done") != [1001, 1002, 1003, 1102]:
        raise Failure(f"the servers keep the finished guides {kept.get('guides_done')}, not the three battles' and the squad guide")
    differ_only_in_boxes(os.path.join(capture, f"frame_{LIVE_GUIDES_BEFORE_WHEEL:06d}.png"),
                         os.path.join(capture, f"frame_{LIVE_GUIDES_AGAIN_FRAMES:06d}.png"),
                         {"the list's window": live_guides_list_window()}, ["the list's window"])


# --- the squad guide as a person at the window meets it -------------------------------------------

# A returning guest (the sheet's new account's collection, named, past its daily reward and its
# guided battles) in each language meets the squad guide on the home page and plays it by mouse
# clicks through the window: the squad tab, the reserve card the guide points at, Use, a squad
# card the detail panel leaves in view. The frames: the reserve step's start (the hint before the
# pointer), its pointer, the swap button's step and the squad's step.
SQUAD_GUIDE_DEVICES = {"en": "0d4d0d4d-0000-4000-8000-0000000000e1", "zh-Hans": "0d4d0d4d-0000-4000-8000-0000000000e2"}
SQUAD_GUIDE_CLICKS = ((900, "TeamTab"), (1000, "ReserveCard"), (1100, "Use"), (1200, "SquadSlot"))
SQUAD_GUIDE_FRAMES = {880: "tab", 920: "start", 960: "pointer", 1060: "swap", 1120: "squad"}
SQUAD_GUIDE_RUN_FRAMES = 1300


def squad_guide_script(chinese):
    """Start, the chooser's Guest, then the guide's clicks, each a mouse click at its window point
    (640 x 480: one design pixel a window pixel)."""
    at = demo_road.places(loopback.P.sheet)
    clicks = ((10, (0, 0)), (320, chooser_places(chinese)["Guest"])) + tuple((f, at[w]) for f, w in SQUAD_GUIDE_CLICKS)
    return "".join(f"{frame} window click {320 + x:.0f} {240 - y:.0f}\n" for frame, (x, y) in clicks)


def squad_guide_key_pixels(kind, language):
    """Worked from the prefab's numbers and the list's row rule (demo_road.squad_guide_layout): at
    the home page's step the spot in the Squad button's shape (as the play button's, with its
    halo) and the hint clear of the page's buttons; at the reserve step's start and with the
    pointer the hint saying the unit it points at; at the reserve step's start the squad's first
    row whole in the list's window (each first-row
    card's top edge drawn where the rule puts it, inside the window) and the hint shown; with the
    pointer the same, the list scrolled the least way that shows the card, whose name carries no
    more ink than the name alone (the pointer's white body stands above it); at the swap button's
    step the hint's ink clear of every card's name the player sees, naming the button by its word,
    and the spot in the button's shape over the detail panel; at the squad's step every
    squad card lifted and undimmed at both its sides (none under the detail panel), and the panel
    gone down beneath the squad (its fill under the mask's dimming below the squad's last row)."""
    def check(image, name, reference=None):
        sheet = loopback.P.sheet
        lay = demo_road.squad_guide_layout(sheet)
        screen = prefab_objects("UnitCollectionScreen")
        clip = screen["Content"]["fields"]["Tarq.UIPanel"]["baseClipRegion"]
        half = screen["CardFrame"]["fields"]["Tarq.UISprite"]["height"] / 2
        label = screen["CardName"]
        fill = svg_fill("panel")
        dimmed = tuple(round(c * (1 - 0.26)) for c in fill)
        decks = {d["role"]: d["units"] for d in sheet["decks"]["decks"]}
        width, height = image.size
        px = image.load()
        scroll = lay["scroll"] if kind in ("pointer", "swap") else 0.0

        def point(x, y):
            return int(round(width / 2 + x)), int(round(height / 2 - y))

        def at(x, y):
            return px[point(x, y)]

        def card(index, first_row_y):
            return lay["content_x"] - 437.4 + 110 * (index % 5), first_row_y - 105 * (index // 5) + scroll
        squad = [card(i, 77.5) for i in range(len(decks["squad"]))]
        reserve = [card(i, lay["reserve_y"]) for i in range(len(demo_road.new_account_reserve(sheet)))]

        def hint_pixels():
            mask = hint_mask(image, prefab_objects("GuideOverlay")["Hint"]["fields"]["Tarq.UILabel"])
            bits = mask.load()
            box = mask.getbbox() or (0, 0, 0, 0)
            return [(i, j) for i in range(box[0], box[2]) for j in range(box[1], box[3]) if bits[i, j]]

        def name_box(x, y):
            w, h = label["fields"]["Tarq.UILabel"]["width"], label["fields"]["Tarq.UILabel"]["height"]
            ly = y + label["position"][1]
            return x - w / 2, ly - h / 2, x + w / 2, ly + h / 2

        def ink(box):
            (x0, y1), (x1, y0) = point(box[0], box[1]), point(box[2], box[3])
            return sum(1 for i in range(x0, x1) for j in range(y0, y1) if min(px[i, j]) > 150)

        hint = prefab_objects("GuideOverlay")["Hint"]["fields"]["Tarq.UILabel"]
        halo = next(op[3] for op in guide_steps_table()[1001]["steps"][0]["entry"] if op[0] == "pointer_spot")
        if kind == "tab":
            expect_design_points(image, name, home_spot_points("TeamTab", halo))
            hint_clear_of_page_buttons(image, name, hint, "HomePage")
        frame_size = screen["CardFrame"]["fields"]["Tarq.UISprite"]
        if kind == "pointer":
            # Beside the reserve card it names, its spot's halo about it.
            x, y = reserve[lay["reserve"]]
            hint_beside(image, name, hint, (x - frame_size["width"] / 2, y - half, x + frame_size["width"] / 2, y + half),
                        halo)
        if kind == "swap":
            # Beside the Use button it names, its spot's halo about it.
            use = screen["ChooseButton"]
            ux, uy, sprite = lay["panel_x"] + use["position"][0], use["position"][1], use["fields"]["Tarq.UISprite"]
            hint_beside(image, name, hint, (ux - sprite["width"] / 2, uy - sprite["height"] / 2, ux + sprite["width"] / 2,
                                            uy + sprite["height"] / 2), halo)
        if kind in ("start", "pointer"):
            unit = demo_road.new_account_reserve(sheet)[lay["reserve"]]
            hint_reads(image, name, hint, local_text("guide_hint_reserve", language).replace(
                "{0}", local_text(sheet_text("patterns", "unit_name_key_format").replace("{}", str(unit)), language)))
        if kind == "swap":
            use = screen["ChooseButton"]
            expect_design_points(image, name, spot_points(
                lay["panel_x"] + use["position"][0], use["position"][1], use["fields"]["Tarq.UISprite"], halo,
                screen["DetailBackground"]["fields"]["Tarq.UISprite"]["spriteName"], "the Use button",
                # The button stands by the panel's left and bottom edges, whose bevel is no fill.
                sides=(1,), ends=(1,)))
            said, word = local_text("guide_hint_swap", language), local_text("unit_use", language)
            if word not in said:
                raise Failure(f"{name}: the hint {said!r} does not name the button it points at, {word!r}")
            hint_reads(image, name, hint, said)

        if kind in ("start", "pointer"):
            window_top = lay["content_y"] + clip["y"] + clip["w"] / 2
            for x, y in squad[:5]:
                if y + half > window_top:
                    raise Failure(f"{name}: the squad's first row reaches {y + half} over the window's top {window_top}")
                edge, inside = at(x, y + half - 2), at(x, y + half - 12)
                if max(abs(a - b) for a, b in zip(edge, inside)) < 20:
                    raise Failure(f"{name}: no top edge of the first row's card at design ({x}, {y + half - 2}): {edge}")
            if len(hint_pixels()) < 30:
                raise Failure(f"{name}: no hint in its colour over its outline")
        if kind == "pointer" and reference is not None:
            box = name_box(*reserve[lay["reserve"]])
            alone = reference(box)
            if ink(box) > alone * 1.15 + 5:
                raise Failure(f"{name}: the pointed card's name holds {ink(box)} bright pixels, its name alone {alone}")
        if kind == "swap":
            found = hint_pixels()
            if len(found) < 30:
                raise Failure(f"{name}: no hint in its colour over its outline")
            panel_left = lay["panel_x"] - screen["DetailBackground"]["fields"]["Tarq.UISprite"]["width"] / 2
            for x, y in squad + reserve:
                x0, y0, x1, y1 = name_box(x, y)
                if x1 > panel_left or y1 < lay["content_y"] + clip["y"] - clip["w"] / 2:
                    continue  # under the detail panel or below the list's window
                (a, b), (c, d) = point(x0, y1), point(x1, y0)
                if any(a <= i <= c and b <= j <= d for i, j in found):
                    raise Failure(f"{name}: the hint's ink covers the name of the card at design ({x}, {y})")
        if kind == "squad":
            panel_left = lay["panel_x"] - screen["DetailBackground"]["fields"]["Tarq.UISprite"]["width"] / 2
            # Every squad card in sight and in reach: its frame's fill, undimmed, beside its picture
            # on both sides (the cards the panel covered beside the list too).
            for x, y in squad:
                for probe in ((x - half + 12, y), (x + half - 12, y)):
                    if max(abs(a - b) for a, b in zip(at(*probe), fill)) > 3:
                        raise Failure(f"{name}: at design {probe}, on the squad card at ({x}, {y}), {at(*probe)} is not "
                                      f"the lifted card's fill {fill} undimmed")
            # The panel beneath the squad's last row, under the mask: its top 8 under the lowest
            # card, so its own card's middle that far and the card's place below the panel's top;
            # right of that card, its fill.
            background = screen["DetailBackground"]["fields"]["Tarq.UISprite"]
            card_x, card_y = screen["DetailCard"]["position"]
            top = min(y for _, y in squad) - half - 8
            probe = (lay["panel_x"] + card_x + half + 20, top - (background["height"] / 2 - card_y))
            if max(abs(a - b) for a, b in zip(at(*probe), dimmed)) > 3:
                raise Failure(f"{name}: at design {probe}, beneath the squad, {at(*probe)} is not the detail panel's fill "
                              f"under the mask {dimmed}")
    return check


# The leader guide, as a returning player meets it once the Queen is bought (a collection that grew
# after the sign-in): the shop's Queen, Buy, Escape twice (the reward popup, the shop), then the
# guide's Leaders button, the Queen's card and the detail panel's make-leader button; the frames
# of the home page's step, the leaders page's step at its start and with the pointer, and the
# make-leader step.
LEADER_GUIDE_DEVICES = {"en": "0d4d0d4d-0000-4000-8000-0000000000e3", "zh-Hans": "0d4d0d4d-0000-4000-8000-0000000000e4"}
LEADER_GUIDE_CLICKS = ((600, "Shop"), (700, "QueenCell"), (780, "Buy"), (1150, "LeaderTab"), (1250, "QueenCard"),
                       (1350, "Use"))
LEADER_GUIDE_KEYS = ((880, "escape"), (960, "escape"))
LEADER_GUIDE_FRAMES = {1140: "tab", 1170: "start", 1240: "pointer", 1340: "make leader"}
LEADER_GUIDE_RUN_FRAMES = 1450


def leader_guide_places():
    """The leader guide road's places: the shop's cell of the Queen (the shop lists its category's
    rows but the units the new account owns), the purchase dialog's Buy, the home page's Leaders,
    and the Queen's card on the leaders page (the owned leaders in the collection's first row,
    the King first)."""
    sheet = loopback.P.sheet
    queen = next(leader["id"] for leader in sheet["tables"]["leaders"] if leader["role"] == "queen")
    decks = {d["role"]: d["units"] for d in sheet["decks"]["decks"]}
    shop = sheet_rows("Shop")
    first = shop[0]["category"]
    listed = [r["id"] for r in shop if r["category"] == first and not (r["kind"] == "unit" and r["amount"] in decks["owned"])]
    lay = demo_road.squad_guide_layout(sheet)
    return {"Shop": design_centre(prefab_objects("HomePage"), "Shop"), "QueenCell": store_cell(listed.index(queen)),
            "Buy": design_centre(prefab_objects("PurchaseDialog"), "Buy"),
            "LeaderTab": design_centre(prefab_objects("HomePage"), "LeaderTab"),
            "QueenCard": (lay["content_x"] - 437.4 + 110, 77.5), "Use": demo_road.places(sheet)["Use"]}, queen


def leader_guide_key_pixels(kind, language, queen):
    """Worked from the prefabs' numbers and the sheet's texts: at the home page's step the hint
    saying to choose a leader; on the leaders page, from the step's start and with the pointer,
    the hint naming the Queen (whose card the pointer takes) in the language, clear of both
    leaders' cards; at the make-leader step the detail panel's button saying what it does and the
    hint over it saying to make the leader."""
    def check(image, name):
        hint = prefab_objects("GuideOverlay")["Hint"]["fields"]["Tarq.UILabel"]
        screen = prefab_objects("UnitCollectionScreen")
        lay = demo_road.squad_guide_layout(loopback.P.sheet)
        unit = local_text(sheet_text("patterns", "unit_name_key_format").replace("{}", str(queen)), language)
        if kind == "tab":
            hint_reads(image, name, hint, local_text("guide_hint_leader", language))
        if kind in ("start", "pointer"):
            hint_reads(image, name, hint, local_text("guide_hint_leader_card", language).replace("{0}", unit))
            box = hint_mask(image, hint).getbbox()
            frame = screen["CardFrame"]["fields"]["Tarq.UISprite"]
            for i in range(2):
                x, y = lay["content_x"] - 437.4 + 110 * i, 77.5
                (x0, y0), (x1, y1) = (design_point(image, x - frame["width"] / 2, y + frame["height"] / 2),
                                      design_point(image, x + frame["width"] / 2, y - frame["height"] / 2))
                if box and box[0] < x1 and x0 < box[2] and box[1] < y1 and y0 < box[3]:
                    raise Failure(f"{name}: the hint {box} lies over leader card {i} {(x0, y0, x1, y1)}")
        if kind == "make leader":
            reads(image, name, "UnitCollectionScreen", "ChooseButtonLabel", local_text("unit_make_leader", language))
            hint_reads(image, name, hint, local_text("guide_hint_leader_set", language))
    return check


def leader_guide_script(chinese):
    """Start, the chooser's Guest, then the leader guide road's clicks and keys (640 x 480: one
    design pixel a window pixel)."""
    at, _ = leader_guide_places()
    lines = [(10, (0, 0)), (320, chooser_places(chinese)["Guest"])] + [(f, at[w]) for f, w in LEADER_GUIDE_CLICKS]
    road = [(frame, f"{frame} window click {320 + x:.0f} {240 - y:.0f}") for frame, (x, y) in lines]
    road += [(frame, f"{frame} window key {key}") for frame, key in LEADER_GUIDE_KEYS]
    return "".join(line + "\n" for _, line in sorted(road))


def squad_guide(scratch, player, maker, data, sheet):
    """The squad guide played through the window's mouse clicks in English and in Chinese against
    the live local servers: each step's frame by its key pixels (squad_guide_key_pixels), the swap
    kept in the servers' state (the reserve unit the guide pointed at in the slot clicked) and the
    guide finished there (109); then the leader guide the same way for a player who buys the
    Queen (leader_guide_key_pixels), the Queen current in the servers' state and the guide
    finished there."""
    import accounts as kept
    loopback.CERTS[scratch] = loopback.make_certificates(scratch)
    state = os.path.join(scratch, "state")
    os.makedirs(state, mode=0o700)
    book = kept.Accounts(state)
    players, leaders = {}, {}
    for language, device in SQUAD_GUIDE_DEVICES.items():
        players[language] = book.guest(device)
        book.update_player(players[language], display_name="Nova", guides_done=[1001, 1002, 1003], **returning_player(kept))
    _, queen = leader_guide_places()
    price = next(r["gemPrice"] for r in sheet_rows("Shop") if r["id"] == queen)
    for language, device in LEADER_GUIDE_DEVICES.items():
        leaders[language] = book.guest(device)
        book.update_player(leaders[language], display_name="Vega", guides_done=[1001, 1002, 1003, 1102],
                           currency_b=price, **returning_player(kept))
    servers = LocalServers(scratch, state)
    try:
        app = game_data.make(maker, data, sheet, os.path.join(scratch, "game"), servers.configuration, servers.remote)
        game_data.write_profile(os.path.join(scratch, "game"), loopback.CERTS[scratch][0])
        for language, device in SQUAD_GUIDE_DEVICES.items():
            road = os.path.join(scratch, f"squad-{language}.txt")
            with open(road, "w") as f:
                f.write(squad_guide_script(language == "zh-Hans"))
            profile = language_profile(os.path.join(scratch, "game"), language)
            config, documents = pair_player(scratch, language)
            lay_vendor_id(app, config, device)
            capture = os.path.join(scratch, language)
            run_player(player, ["--frames", str(SQUAD_GUIDE_RUN_FRAMES), "--data", app, "--device-profile", profile,
                                "--input", road, "--frame-time", demo_road.FRAME_TIME, demo_road.AWAIT, "--capture", capture,
                                "--capture-every", "10"], capture + ".log",
                       dict(os.environ, XDG_DATA_HOME=documents, XDG_CONFIG_HOME=config))
            images = {kind: Image.open(os.path.join(capture, f"frame_{frame:06d}.png")).convert("RGB")
                      for frame, kind in SQUAD_GUIDE_FRAMES.items()}
            start = images["start"].load()
            lay = demo_road.squad_guide_layout(loopback.P.sheet)

            def name_alone(box, start=start, size=images["start"].size):
                # The same name at the step's start, before the pointer and the list's scroll.
                w, h = size
                x0, x1 = int(round(w / 2 + box[0])), int(round(w / 2 + box[2]))
                y0, y1 = int(round(h / 2 - box[3] + lay["scroll"])), int(round(h / 2 - box[1] + lay["scroll"]))
                return sum(1 for i in range(x0, x1) for j in range(y0, y1) if min(start[i, j]) > 150)
            for kind, image in images.items():
                squad_guide_key_pixels(kind, language)(image, f"{language} {kind}", name_alone if kind == "pointer" else None)
        for language, device in LEADER_GUIDE_DEVICES.items():
            road = os.path.join(scratch, f"leader-{language}.txt")
            with open(road, "w") as f:
                f.write(leader_guide_script(language == "zh-Hans"))
            profile = language_profile(os.path.join(scratch, "game"), language)
            config, documents = pair_player(scratch, f"leader-{language}")
            lay_vendor_id(app, config, device)
            capture = os.path.join(scratch, f"leader-{language}")
            run_player(player, ["--frames", str(LEADER_GUIDE_RUN_FRAMES), "--data", app, "--device-profile", profile,
                                "--input", road, "--frame-time", demo_road.FRAME_TIME, demo_road.AWAIT, "--capture", capture,
                                "--capture-every", "10"], capture + ".log",
                       dict(os.environ, XDG_DATA_HOME=documents, XDG_CONFIG_HOME=config))
            for frame, kind in LEADER_GUIDE_FRAMES.items():
                image = Image.open(os.path.join(capture, f"frame_{frame:06d}.png")).convert("RGB")
                leader_guide_key_pixels(kind, language, queen)(image, f"{language} leader guide's {kind}")
        done = [e["got"].get("data") for e in servers.entries("game") if e.get("got", {}).get("type") == loopback.P.game_client_types["guide_done"]]
    finally:
        servers.stop()
    if done != [1102, 1102, 1101, 1101]:
        raise Failure(f"the game server heard the finished guides {done}, not the squad guide's and then the leader "
                      "guide's in each language")
    accounts = loopback.stored_accounts(state)
    for language, account in leaders.items():
        if accounts[account]["player"].get("progress_0") != queen:
            raise Failure(f"the {language} leader guide left the leader {accounts[account]['player'].get('progress_0')}")
    for language, account in players.items():
        if accounts[account]["player"]["deck"] != demo_road.squad_guide_swap(loopback.P.sheet):
            raise Failure(f"the {language} swap left the squad {accounts[account]['player']['deck']}")


# --- the headless demo of scripts/run.sh ----------------------------------------------------------

def processes_naming(text):
    """The ids of the running processes whose command line names the text."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                if text.encode() in f.read():
                    found.append(int(pid))
        except OSError:
            pass
    return found


def demo(scratch, run_script, build):
    """scripts/run.sh --headless --demo from the build: the road's frames through the local
    servers (the home page after the guides, the battle type dialog, the practice battle and its
    lose banner, each by its key pixels from the prefabs' and the sheet's numbers), the squad
    guide's swap kept in the servers' state, the contact sheet and the summary line; afterwards no
    process of its servers or its player is left. A second demo ended by SIGTERM once its frames
    reach the home page leaves none either."""
    out = os.path.join(scratch, "demo")
    command = ["bash", run_script, "--no-build", "--build", build, "--headless", "--demo", out]
    local = os.path.join(build, "LocalServers")

    def stamp(folder):
        try:
            with open(os.path.join(local, folder, "made-for.json")) as f:
                return json.load(f)
        except OSError:
            return None
    plain = stamp("game")
    with open(os.path.join(scratch, "run.log"), "w") as log:
        status = subprocess.run(command, stdout=log, stderr=subprocess.STDOUT, timeout=3 * RUN_LIMIT).returncode
    with open(os.path.join(scratch, "run.log"), errors="replace") as f:
        text = f.read()
    if status != 0:
        raise Failure(f"the demo ended with {status}:\n{text[-3000:]}")
    if not re.search(r"^velto: [0-9]+ frames in ", text, re.M):
        raise Failure(f"the demo printed no summary line:\n{text[-3000:]}")
    if not os.path.exists(os.path.join(out, "contact-sheet.png")):
        raise Failure("the demo wrote no contact sheet")
    # The demo's data folder is its own, made for its own servers' address; a plain run's is
    # left as it was.
    with open(os.path.join(local, "demo-state", "web-port")) as f:
        demo_port = f.read().strip()
    made = stamp("demo-game")
    if not made or loopback.urllib.parse.urlsplit(made["configuration"]).port != int(demo_port):
        raise Failure(f"the demo's data folder was made for {made}, not its servers' port {demo_port}")
    if stamp("game") != plain:
        raise Failure(f"the demo changed the plain run's data folder: {plain} became {stamp('game')}")
    sheet = Image.open(os.path.join(out, "contact-sheet.png"))
    if sheet.size != (3 * 320, 3 * (240 + 18)):
        raise Failure(f"the contact sheet of {sheet.size} does not hold the road's nine key frames")

    def frame(n):
        return Image.open(os.path.join(out, f"frame_{n:06d}.png")).convert("RGB")
    # The squad guide's swap kept: the demo's new guest (the newest account) has the reserve unit
    # the guide pointed at in the squad slot the road tapped.
    kept = loopback.stored_accounts(os.path.join(local, "demo-state"))
    newest = kept[max(kept, key=lambda account: int(account[1:]))]["player"]
    if newest["deck"] != demo_road.squad_guide_swap(loopback.P.sheet):
        raise Failure(f"the squad guide's swap left the squad {newest['deck']}")
    key = {}
    for n, caption in demo_road.KEY_FRAMES:
        key.setdefault(caption, n)  # a caption's first moment
    guided_key_pixels("home")(frame(key["home"]), "the demo's home page")
    practice_key_pixels("dialog")(frame(key["battle type"]), "the demo's battle type dialog")
    no_black_units(practice_key_pixels("battle"))(frame(key["practice battle"]), "the demo's practice battle")
    practice_key_pixels("result")(frame(key["the battle lost"]), "the demo's lose banner")
    guided_key_pixels("home")(frame(key["home again"]), "the demo's home page again")
    with open(os.path.join(out, "velto.log"), errors="replace") as f:
        hashes = [line for line in f.read().splitlines() if line.startswith("battle-hash ")]
    with open(GUIDED_PRACTICE_HASH) as f:
        kept = f.read().strip()
    if hashes != [kept]:
        raise Failure(f"the demo's battles printed {hashes}, not the practice battle's kept {kept!r}")
    left = processes_naming(os.path.abspath(os.path.join(build, "LocalServers"))) + processes_naming(out)
    if left:
        raise Failure(f"the demo left the processes {left}")
    # The second demo, ended by SIGTERM in the middle.
    out = os.path.join(scratch, "stopped")
    command[-1] = out
    with open(os.path.join(scratch, "stopped.log"), "w") as log:
        process = subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 3 * RUN_LIMIT  # only ends a run gone wrong
        while not os.path.exists(os.path.join(out, "frame_001000.png")):
            if process.poll() is not None or time.monotonic() > deadline:
                process.kill()
                raise Failure("the second demo never captured frame 1000")
            time.sleep(0.05)
        process.terminate()
        status = process.wait(RUN_LIMIT)
    if status != 143:
        raise Failure(f"the demo ended with {status} on SIGTERM, not 143")
    left = processes_naming(os.path.abspath(os.path.join(build, "LocalServers"))) + processes_naming(out)
    if left:
        raise Failure(f"the demo stopped by SIGTERM left the processes {left}")

def run_players(scratch, run_script, build):
    """scripts/run.sh's players beside each other, headless, on a build folder of the scratch's
    own (the build's player, data and data maker linked in; its servers' state the scratch's):
    the first run.sh starts the servers and player 1's game; a second, `--player 2`, joins the
    running servers (no second servers) and plays player 2's game; a third `--player 2` is
    refused while that game runs. Once player 1's game has ended, the first run.sh keeps the
    servers for player 2's (they still answer); once that one ends too, it stops them and ends,
    leaving no process behind."""
    own = os.path.join(scratch, "build")
    for link in ("Classes/velto", "Game/Data", "tools/GameData/velto_make_game_data"):
        os.makedirs(os.path.dirname(os.path.join(own, link)), exist_ok=True)
        os.symlink(os.path.abspath(os.path.join(build, link)), os.path.join(own, link))
    local = os.path.join(own, "LocalServers")
    game = os.path.join(local, "game")
    command = ["bash", run_script, "--no-build", "--build", own, "--headless"]
    environment = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    logs = {name: open(os.path.join(scratch, f"{name}.log"), "w") for name in ("first", "second", "third")}
    runs = {}

    def text(name):
        with open(os.path.join(scratch, f"{name}.log"), errors="replace") as f:
            return f.read()

    def games():
        def program(pid):
            try:
                return os.path.basename(os.readlink(f"/proc/{pid}/exe"))
            except OSError:
                return None  # ended meanwhile (the data folder's maker, run.sh's own steps)
        return sorted(pid for pid in processes_naming(game) if program(pid) == "velto")

    def until(what, predicate, name):
        deadline = time.monotonic() + RUN_LIMIT  # only ends a run gone wrong
        while not predicate():
            if time.monotonic() > deadline or (name and runs[name].poll() is not None and not predicate()):
                raise Failure(f"{what} never came:\n" + "\n".join(f"{n}: {text(n)[-1500:]}" for n in runs))
            time.sleep(0.05)

    def answers():
        import ssl
        import urllib.error
        import urllib.request
        with open(os.path.join(local, "state", "servers.json")) as f:
            url = json.load(f)["configuration"]
        context = ssl.create_default_context(cafile=os.path.join(local, "certificates", "ca.pem"))
        try:
            with urllib.request.urlopen(urllib.request.Request(url, method="POST", data=b""), context=context,
                                        timeout=RUN_LIMIT):
                return True
        except urllib.error.HTTPError:
            return True  # an answer all the same
        except OSError:
            return False
    try:
        runs["first"] = subprocess.Popen(command, stdout=logs["first"], stderr=subprocess.STDOUT, env=environment)
        until("the first run's servers and game", lambda: len(games()) == 1 and
              os.path.exists(os.path.join(local, "state", "servers.json")), "first")
        first_game = games()[0]
        runs["second"] = subprocess.Popen(command + ["--player", "2"], stdout=logs["second"], stderr=subprocess.STDOUT,
                                          env=environment)
        until("player 2's game beside player 1's", lambda: len(games()) == 2, "second")
        if "joins the local servers that already run" not in text("second"):
            raise Failure(f"the second run.sh did not join the running servers:\n{text('second')[-2000:]}")
        runs["third"] = subprocess.Popen(command + ["--player", "2"], stdout=logs["third"], stderr=subprocess.STDOUT,
                                         env=environment)
        if runs["third"].wait(RUN_LIMIT) == 0 or "player 2's game already runs" not in text("third"):
            raise Failure(f"a second game of player 2 was not refused:\n{text('third')[-2000:]}")
        second_game = next(pid for pid in games() if pid != first_game)
        os.kill(first_game, signal.SIGTERM)
        until("the first run's line that the servers keep running",
              lambda: "the local servers keep running while a game plays against them" in text("first"), "first")
        if runs["first"].poll() is not None or not answers():
            raise Failure(f"the servers stopped while player 2 played:\n{text('first')[-2000:]}")
        os.kill(second_game, signal.SIGTERM)
        for name in ("second", "first"):
            status = runs[name].wait(RUN_LIMIT)
            if status != 0:
                raise Failure(f"the {name} run.sh ended with {status}:\n{text(name)[-2000:]}")
        if os.path.exists(os.path.join(local, "state", "servers.json")) or processes_naming(local):
            raise Failure(f"the servers were left running: {processes_naming(local)}")
    finally:
        for run in runs.values():
            if run.poll() is None:
                run.terminate()
                run.wait(RUN_LIMIT)
        for pid in processes_naming(local):
            os.kill(pid, signal.SIGKILL)
        for log in logs.values():
            log.close()


# --- damaged data folders: flipped bytes, zeroed game objects, damaged default resources ----------

# Damaged copies of the game's data folder. The flipper changes 1 to 8 bytes between two offsets
# of one file, chosen by its seed: half of them to the values that break sizes and floats most
# often, half to random bytes.
DAMAGE_EDGES = (0x00, 0xFF, 0x7F, 0x80, 0xC0)
# A serialized file's header, which the flipper leaves alone in level0 (a damaged header fails
# the whole file, a case of its own).
SERIALIZED_HEADER = 64
DAMAGED_FRAMES = 60
# Seeds of level0 damage that once ended the run with an unhandled exception: 47 turns a button's
# behaviour into an event camera on an object without a camera; 48 and 344 leave out the game
# objects above labels, whose localisation looks for an input field among their parents (48's
# left-out object also kept its transform in the hierarchy, whose teardown once left a child
# linked to it after it was deleted); 708 and 794 store an event camera's key code out of range,
# which the key queries refused each frame; in 14 a GUI behaviour's state was lost when a batch
# deletion destroyed the behaviour after the GUI had gone at shutdown, and 109 stores a label's
# bool as 2, a value no bool may hold (both reported by a sanitizer build only).
DAMAGED_LEVEL_SEEDS = (47, 48, 344, 708, 794, 14, 109)
# The lines of the seeds whose damaged key codes the event camera holds to its defaults when it
# wakes, one for each key (794's damage shifts the stored keys onto text bytes).
HELD_CAMERA = "Tarq.UICamera on UI Rig/Main Camera holds the invalid "
HELD_VALUES = {
    708: [HELD_CAMERA + "submitKeyB 45642: 330 is used"],
    794: [HELD_CAMERA + "submitKeyA 1937076045: 13 is used", HELD_CAMERA + "submitKeyB 1666392165: 330 is used",
          HELD_CAMERA + "cancelKeyA 1819045746: 27 is used", HELD_CAMERA + "cancelKeyB 1701144663: 331 is used"],
}
# What a sanitizer build of the player reports: nothing of it may appear in a run.
SANITIZER_REPORTS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "WARNING: ThreadSanitizer")
# A seed whose damage to the default resources' type trees fails that file's open.
DAMAGED_DEFAULT_RESOURCES_SEED = 3
DEFAULT_RESOURCES = "velto default resources"


def flipped(data, seed, begin, end):
    import random
    chosen = random.Random(seed)
    damaged = bytearray(data)
    for _ in range(chosen.randint(1, 8)):
        at = chosen.randrange(begin, end)
        damaged[at] = chosen.choice(DAMAGE_EDGES) if chosen.random() < 0.5 else chosen.randrange(256)
    return bytes(damaged)


def damaged_copy(scratch, data, name, file, content):
    """A data folder whose file holds the content (or is missing, for None), the others the built
    folder's (linked)."""
    folder = os.path.join(scratch, name)
    os.makedirs(folder)
    for entry in os.listdir(data):
        if entry != file:
            os.symlink(os.path.join(os.path.abspath(data), entry), os.path.join(folder, entry))
    if content is not None:
        with open(os.path.join(folder, file), "wb") as f:
            f.write(content)
    return folder


def damaged_run(scratch, player, folder):
    """The run over a damaged copy: it ends by itself with 0 and its line, no exception escaping."""
    log = folder + ".log"
    run_player(player, ["--frames", str(DAMAGED_FRAMES), "-null-gfx-device", "--data", folder], log,
               dict(os.environ, XDG_DATA_HOME=folder + ".documents"))
    with open(log, errors="replace") as f:
        text = f.read()
    for escaped in ("Unhandled Exception", "NullReferenceException", "Invalid KeyCode enum.", *SANITIZER_REPORTS):
        if escaped in text:
            raise Failure(f"{os.path.basename(folder)}: {escaped}:\n{text[-3000:]}")
    if f"velto: {DAMAGED_FRAMES} frames in" not in text.strip().splitlines()[-1]:
        raise Failure(f"{os.path.basename(folder)}: no closing line:\n{text[-3000:]}")
    return text


def game_objects_of(info_tool, level):
    """The byte ranges of level0's game objects, from the serialized-file tool's table."""
    listing = subprocess.run([info_tool, "info", level], capture_output=True, text=True, check=True).stdout
    return [(int(m.group(1)), int(m.group(3)), int(m.group(2)))
            for m in re.finditer(r"path id (-?\d+): class 1, type -?\d+, bytes (\d+) at (\d+)", listing)]


def damaged(scratch, player, data, info_tool):
    from concurrent.futures import ThreadPoolExecutor
    with open(os.path.join(data, "level0"), "rb") as f:
        level = f.read()
    runs = []
    for seed in DAMAGED_LEVEL_SEEDS:
        runs.append(damaged_copy(scratch, data, f"level0-seed{seed}", "level0",
                                 flipped(level, seed, SERIALIZED_HEADER, len(level))))
    # Every game object left out in turn: its components stay, its transform stays without it.
    objects = game_objects_of(info_tool, os.path.join(data, "level0"))
    if len(objects) < 10:
        raise Failure(f"level0 lists {len(objects)} game objects")
    for path_id, start, size in objects:
        runs.append(damaged_copy(scratch, data, f"level0-object{path_id}", "level0",
                                 level[:start] + bytes(size) + level[start + size:]))
    with open(os.path.join(data, DEFAULT_RESOURCES), "rb") as f:
        resources = f.read()
    metadata = int.from_bytes(resources[0:4], "big")
    runs.append(damaged_copy(scratch, data, "default-resources", DEFAULT_RESOURCES,
                             flipped(resources, DAMAGED_DEFAULT_RESOURCES_SEED, 20, 20 + metadata)))
    with ThreadPoolExecutor(4) as pool:
        logs = dict(zip(runs, pool.map(lambda folder: damaged_run(scratch, player, folder), runs)))
    # The event camera without its camera is the one behaviour left out, with its one line.
    camera = logs[runs[0]]
    lacking = [line for line in camera.splitlines() if "lacks its" in line]
    if lacking != ["Tarq.UICamera on GameRoot/TitleScreen/Practice lacks its Camera: the behaviour is disabled"]:
        raise Failure(f"seed 47 logs {lacking}")
    # A stored key code out of range is held to the event camera's default, with its one line.
    for seed, lines in HELD_VALUES.items():
        held = [text for text in logs[runs[DAMAGED_LEVEL_SEEDS.index(seed)]].splitlines() if "holds the invalid" in text]
        if held != lines:
            raise Failure(f"seed {seed} logs {held}")
    # The default resources' reader fails once: its error and the file's are logged once, not
    # each time a resource or the GUI's skin is asked for.
    resources_log = logs[runs[-1]]
    for once in ("Fatal error while reading file. Header is invalid!", "Unknown error occurred while loading"):
        if resources_log.count(once) != 1:
            raise Failure(f"damaged default resources: {resources_log.count(once)} times {once!r}")


# The practice road over damaged copies: the title's Practice, the dialog's first choice, the
# battle's first seconds (the fixed frame time of 0.1 s), drawn by the OpenGL ES device, so that
# the battle's materials, fonts and shaders are all used.
DAMAGED_PRACTICE_FRAMES = 200
DAMAGED_PRACTICE_CHOICE = 40  # the dialog is up well before
# The default resources' damage: the file deleted or emptied; cut, 1 KiB zeroed and 16 bits flipped
# (in its 1 KiB from there) at each of three places: inside its type trees, at its first shader, at
# its font.
DAMAGED_DEFAULTS_FLIPPED_BITS = 16


def stored_rows(info_tool, path):
    """The serialized file's objects from the serialized-file tool's table: path id -> (class
    id, first byte, size)."""
    listing = subprocess.run([info_tool, "info", path], capture_output=True, text=True, check=True).stdout
    if "little-endian" not in listing.splitlines()[0]:
        raise Failure(f"{path} is not little-endian: {listing.splitlines()[0]}")
    return {int(m.group(1)): (int(m.group(2)), int(m.group(4)), int(m.group(3)))
            for m in re.finditer(r"path id (-?\d+): class (\d+), type -?\d+, bytes (\d+) at (\d+)", listing)}


def stored_game_objects(rows, data):
    """Each stored game object (class 1), found by its layout: its component entries (the count,
    then per entry the class id, the file id and the 64-bit path id), its layer, its name. Name ->
    [(path id, [(class id, path id, offset of the entry)]), ...]."""
    objects = {}
    for path_id, (class_id, start, size) in rows.items():
        if class_id != 1:
            continue
        count = int.from_bytes(data[start:start + 4], "little")
        entries = []
        for i in range(min(count, 64)):
            at = start + 4 + 16 * i
            entries.append((int.from_bytes(data[at:at + 4], "little"), int.from_bytes(data[at + 8:at + 16], "little"), at))
        at = start + 4 + 16 * count + 4
        length = int.from_bytes(data[at:at + 4], "little")
        if count > 64 or at + 4 + length > start + size or any(rows.get(pid, (None,))[0] is None for _, pid, _ in entries):
            raise Failure(f"the stored game object {path_id} does not have the game object's layout")
        objects.setdefault(data[at + 4:at + 4 + length].decode("utf-8"), []).append((path_id, entries))
    return objects


def card_frame(prefab):
    """The object the prefab's unit card names as its frame (a sprite of a transform and one
    behaviour): a clone of the prefab reaches it both through the hierarchy and through that
    reference, as the issue's damaged byte did."""
    objects = demo_road.prefab_objects(loopback.P.sheet, prefab)
    cards = [o for o in objects.values() if "Game.UnitCard" in o["components"]]
    if len(cards) != 1:
        raise Failure(f"the {prefab} prefab holds {len(cards)} unit cards")
    name = cards[0]["fields"]["Game.UnitCard"]["frame"][1:].split(":")[0]
    if objects[name]["components"] != ["Transform", "Tarq.UISprite"]:
        raise Failure(f"the card's frame {name} is made of {objects[name]['components']}")
    return name


def damaged_practice_run(scratch, player, folder, script, profile):
    """The practice road over a damaged copy: the battle starts, the run ends by itself with 0 and
    its closing line, nothing escapes a script and a sanitizer build reports nothing."""
    log = folder + ".log"
    run_player(player, ["--frames", str(DAMAGED_PRACTICE_FRAMES), "--data", folder, "--device-profile", profile,
                        "--input", script, "--frame-time", "0.1", "--random-seed", "7", "--battle-trace"],
               log, dict(os.environ, XDG_DATA_HOME=folder + ".documents"))
    with open(log, errors="replace") as f:
        text = f.read()
    name = os.path.basename(folder)
    for escaped in ("Unhandled Exception", "NullReferenceException", *SANITIZER_REPORTS):
        if escaped in text:
            raise Failure(f"{name}: {escaped}:\n{text[-3000:]}")
    if not any(line.startswith("battle-start ") for line in text.splitlines()):
        raise Failure(f"{name}: the battle never started:\n{text[-3000:]}")
    if f"velto: {DAMAGED_PRACTICE_FRAMES} frames in" not in text.strip().splitlines()[-1]:
        raise Failure(f"{name}: no closing line:\n{text[-3000:]}")
    return text


def damaged_practice(scratch, player, data, info_tool):
    """Practice -> Easy over copies of the game's data folder with the default resources damaged
    in every way a disk or a download damages a file, and with one component entry of a prefab in
    resources.assets damaged as one byte of the built file once was: every run ends normally."""
    from concurrent.futures import ThreadPoolExecutor
    scene = {o["name"]: o for o in loopback.P.sheet["scenes"]["scenes"][0]["objects"]}
    px, py = scene["Practice"]["position"]
    cx, cy = prefab_objects("BattleTypeDialog")["Choice1"]["position"]
    script = os.path.join(scratch, "practice.txt")
    with open(script, "w") as f:
        f.write(tap(10, px, py) + tap(DAMAGED_PRACTICE_CHOICE, cx, cy))
    profile = os.path.join(scratch, "profile.json")
    with open(profile, "w") as f:
        json.dump({"model": "iPhone8,1", "languages": ["en"]}, f)
    import random
    defaults_path = os.path.join(data, DEFAULT_RESOURCES)
    with open(defaults_path, "rb") as f:
        defaults = f.read()
    rows = stored_rows(info_tool, defaults_path)
    places = {"type-trees": 20 + int.from_bytes(defaults[0:4], "big") // 2,
              "shader": min(start for class_id, start, _ in rows.values() if class_id == 48),
              "font": min(start for class_id, start, _ in rows.values() if class_id == 128)}
    runs = [damaged_copy(scratch, data, "defaults-deleted", DEFAULT_RESOURCES, None),
            damaged_copy(scratch, data, "defaults-emptied", DEFAULT_RESOURCES, b"")]
    for place, at in places.items():
        flipped_bits = bytearray(defaults)
        chosen = random.Random(at)
        for _ in range(DAMAGED_DEFAULTS_FLIPPED_BITS):
            flipped_bits[chosen.randrange(at, at + 1024)] ^= 1 << chosen.randrange(8)
        runs += [damaged_copy(scratch, data, f"defaults-cut-{place}", DEFAULT_RESOURCES, defaults[:at]),
                 damaged_copy(scratch, data, f"defaults-zeroed-{place}", DEFAULT_RESOURCES,
                              defaults[:at] + bytes(1024) + defaults[at + 1024:]),
                 damaged_copy(scratch, data, f"defaults-flipped-{place}", DEFAULT_RESOURCES, bytes(flipped_bits))]
    # The battle screen's card frame, whose behaviour entry's path id held the issue's damaged
    # byte: that path id's seventh byte from 0x00 to 0xbd, so it names no object; the transform
    # entry's likewise; the behaviour entry naming the game object itself.
    assets_path = os.path.join(data, "resources.assets")
    with open(assets_path, "rb") as f:
        assets = f.read()
    sprite = card_frame("BattleScreen")
    stored = stored_game_objects(stored_rows(info_tool, assets_path), assets).get(sprite, [])
    if len(stored) != 1 or len(stored[0][1]) != 2:
        raise Failure(f"resources.assets holds {len(stored)} game objects {sprite}, not one of two components")
    own_id, ((_, _, transform_at), (_, _, behaviour_at)) = stored[0]

    def changed(at, value):
        return assets[:at] + value + assets[at + len(value):]
    entries = {"behaviour-missing": changed(behaviour_at + 14, b"\xbd"),
               "transform-missing": changed(transform_at + 14, b"\xbd"),
               "behaviour-names-its-object": changed(behaviour_at + 8, own_id.to_bytes(8, "little"))}
    if assets[behaviour_at + 14] != 0 or assets[transform_at + 14] != 0:
        raise Failure(f"{sprite}'s entries hold path ids past 48 bits")
    for name, content in entries.items():
        runs.append(damaged_copy(scratch, data, f"assets-{name}", "resources.assets", content))
    with ThreadPoolExecutor(4) as pool:
        logs = dict(zip(runs, pool.map(lambda folder: damaged_practice_run(scratch, player, folder, script, profile), runs)))
    # Each damaged entry is left out of its game object with its one line; a transform's entry
    # comes back from the transform that still names the object, first.
    cleaning = "Component {} could not be loaded when loading game object. Cleaning up!"
    for name, kind in (("behaviour-missing", "GameBehaviour"), ("transform-missing", "Transform"),
                       ("behaviour-names-its-object", "GameBehaviour")):
        log = logs[os.path.join(scratch, f"assets-{name}")]
        if log.count(cleaning.format(kind)) != 1:
            raise Failure(f"assets-{name}: {log.count(cleaning.format(kind))} times {cleaning.format(kind)!r}")
    log = logs[os.path.join(scratch, "assets-transform-missing")]
    if log.count("CheckConsistency: GameObject does not reference component Transform. Fixing.") != 1:
        raise Failure(f"assets-transform-missing: the transform was not given back:\n{log[-3000:]}")


# --- the client's limits: an overlong device id and name, an endless reply ------------------------

CLIENT_DEVICE = "0c3c0c3c-0000-4000-8000-00000000000c"  # the vendor id laid down for the runs
CLIENT_NAME_LENGTH = 66000  # a display name past the 65,535 bytes a header field may hold
CLIENT_PAIR_FRAMES = 1000  # the pairing's match connection opens near frame 800
# A configuration reply that never ends may cost the run this much more than a short one at its
# peak (the body limit is 8 MiB; it once buffered 512 MiB and peaked near 2 GB).
CLIENT_ENDLESS_GROWTH_KIB = 64 * 1024


def scenario_copy(scratch, name, change):
    """The scenario with `change` applied, as a file of the scratch folder (its absolute path)."""
    with open(os.path.join(loopback.SCENARIOS, name), encoding="utf-8") as f:
        scenario = json.load(f)
    change(scenario)
    path = os.path.abspath(os.path.join(scratch, "changed-" + name))
    with open(path, "w", encoding="utf-8") as f:
        json.dump(scenario, f)
    return path


def peak_resident_run(player, arguments, log, environment):
    """A headless run (its aids as run_player's) and its peak resident size in KiB: the process's
    VmHWM from /proc, read until it ends, and the kernel's own account at its end."""
    environment = with_own_runtime_folder(environment, log)
    with open(log, "w") as out:
        process = subprocess.Popen([player, "--headless", *unpaced(last_frame_only(drawn_captures_only(arguments), log))],
                                   stdout=out, stderr=subprocess.STDOUT, env=environment)
        peak, deadline = 0, time.monotonic() + RUN_LIMIT
        while process.poll() is None and time.monotonic() < deadline:
            try:
                with open(f"/proc/{process.pid}/status") as f:
                    peak = max([peak] + [int(line.split()[1]) for line in f if line.startswith("VmHWM:")])
            except (OSError, ValueError):
                pass
            time.sleep(0.01)
        if process.poll() is None:
            process.kill()
            process.wait()
            raise Failure(f"the run {arguments} passed its time limit")
    if process.returncode != 0:
        with open(log, errors="replace") as f:
            raise Failure(f"the run {arguments} ended with {process.returncode}:\n{f.read()[-3000:]}")
    return peak


def client_limits(scratch, player, maker, data, sheet):
    """Hostile input below the game: an overlong stored device id, an overlong display name in the
    match connection's cookie, a configuration reply that never ends."""
    loopback.CERTS[scratch] = loopback.make_certificates(scratch)
    limit = str(PEER_LIMIT)

    def named(scenario):
        scenario["devices"] = {CLIENT_DEVICE: {"player_record": {"account_id": "A1", "display_name": "N" * CLIENT_NAME_LENGTH}}}
        scenario["pairing"] = {"players": 1, "room_id": "R1"}

    def alone(scenario):
        scenario["match"].update({"connections": 1, "order": ["A1"]})
    match = loopback.PeerProcess(scratch, "ws_peer.py", "match", scenario_copy(scratch, "online_match.json", alone),
                                 ["--role", "match", "--limit", limit])
    game = loopback.PeerProcess(scratch, "ws_peer.py", "game", scenario_copy(scratch, "online_pair.json", named),
                                ["--role", "game", "--limit", limit, "--match-url", f"wss://127.0.0.1:{match.port}/match"])
    web = loopback.PeerProcess(scratch, "web_api_peer.py", "web", "web_api.json",
                               ["--game-url", f"wss://127.0.0.1:{game.port}/game", "--limit", limit])
    ca, cert, key = loopback.CERTS[scratch]
    http = subprocess.Popen([loopback.PYTHON, os.path.join(loopback.PEERS, "http_peer.py"), "--cert", cert, "--key", key,
                             "--log", os.path.join(scratch, "http.jsonl")], stdout=subprocess.PIPE, text=True)
    try:
        https_port = http.stdout.readline().split()[1]
        path = loopback.urllib.parse.urlsplit(loopback.P.web["configuration_url"]).path
        apps = {}
        for name, url in (("peers", f"https://127.0.0.1:{web.port}{path}"),
                          ("short", f"https://127.0.0.1:{https_port}/bytes?n=1000"),
                          ("endless", f"https://127.0.0.1:{https_port}/endless")):
            folder = os.path.join(scratch, name)
            os.makedirs(folder)
            apps[name] = login_data(folder, maker, data, sheet, url)
        profile = english_profile(scratch)
        with open(os.path.join(apps["peers"], "Info.json")) as f:
            bundle = json.load(f)["CFBundleIdentifier"]

        def player_folders(name):
            config, documents = os.path.join(scratch, f"config-{name}"), os.path.join(scratch, f"documents-{name}")
            os.makedirs(documents)
            os.makedirs(config)
            lay_vendor_id(apps["peers"], config, CLIENT_DEVICE)
            return config, documents, os.path.join(config, "velto", bundle)

        # A stored device identifier of 100,000 characters: refused with its one line, the vendor
        # id connects and is kept in its place; the vendor-id file, laid down readable by others,
        # is left the owner's alone.
        config, documents, folder = player_folders("stored")
        os.chmod(os.path.join(folder, "vendor-id"), 0o644)
        devid = next(p["key"] for p in loopback.P.sheet["preferences"]["keys"] if p["role"] == "saved_device_id")
        with open(os.path.join(folder, "preferences"), "w") as f:
            f.write(f"velto preferences 1\ns\t{devid}\t{'A' * 100000}\n")
        script = os.path.join(scratch, "start.txt")
        with open(script, "w") as f:
            f.write(TITLE_TAP)
        log = os.path.join(scratch, "stored.log")
        run_player(player, ["--frames", "200", "--data", apps["peers"], "--device-profile", profile, "--input", script,
                            "--frame-time", "0.0166667", "--await-answers", "-null-gfx-device"],
                   log, dict(os.environ, XDG_DATA_HOME=documents, XDG_CONFIG_HOME=config))
        with open(log, errors="replace") as f:
            text = f.read()
        refused = "the stored device identifier is not one this game makes (100000 characters)"
        if text.count(refused) != 1:
            raise Failure(f"the stored device id was refused {text.count(refused)} times:\n{text[-3000:]}")
        devices = [line["cookies"]["device"] for line in game.lines() if "open" in line]
        if devices != [CLIENT_DEVICE]:
            raise Failure(f"the game connected with the devices {[d[:40] for d in devices]}")
        with open(os.path.join(folder, "preferences"), errors="replace") as f:
            stored = f.read()
        if f"\t{devid}\t{CLIENT_DEVICE}\n" not in stored:
            raise Failure(f"the preference store does not keep the vendor id as the device id:\n{stored[:500]}")
        mode = os.stat(os.path.join(folder, "vendor-id")).st_mode & 0o777
        if mode != 0o600:
            raise Failure(f"the vendor-id file is left with the mode {mode:o}")

        # A display name of 66,000 characters, then the pairing: the match connection's name
        # cookie carries its first 1024 characters, and the run goes on to its end.
        config, documents, _ = player_folders("named")
        script = os.path.join(scratch, "pair.txt")
        pair_script(script, 0, None)
        log = os.path.join(scratch, "named.log")
        run_player(player, ["--frames", str(CLIENT_PAIR_FRAMES), "--data", apps["peers"], "--device-profile", profile,
                            "--input", script, "--frame-time", PAIR_FRAME_TIME, "--await-answers", "-null-gfx-device"],
                   log, dict(os.environ, XDG_DATA_HOME=documents, XDG_CONFIG_HOME=config))
        with open(log, errors="replace") as f:
            text = f.read()
        names = [line["cookies"]["display_name"] for line in match.lines() if "open" in line]
        if names != ["N" * 1024]:
            raise Failure(f"the match connections' names were {[(n or '')[:40] + '...' for n in names]}:\n{text[-3000:]}")
        cut = f"cut to 1024 bytes (its value held {CLIENT_NAME_LENGTH})"
        if text.count(cut) != 1:
            raise Failure(f"the name cookie's cut was logged {text.count(cut)} times:\n{text[-3000:]}")

        # A configuration reply that never ends: the request ends at the body limit with its
        # error and the network error shows; the run's peak resident size stays near a run
        # whose reply is short.
        peaks = {}
        for name in ("short", "endless"):
            config, documents, _ = player_folders(name)
            log = os.path.join(scratch, f"{name}.log")
            peaks[name] = peak_resident_run(
                player, ["--frames", "200", "--data", apps[name], "--device-profile", profile, "--input", script,
                         "--frame-time", "0.0166667", "--await-answers", "-null-gfx-device"],
                log, dict(os.environ, XDG_DATA_HOME=documents, XDG_CONFIG_HOME=config))
        with open(os.path.join(scratch, "endless.log"), errors="replace") as f:
            text = f.read()
        if "The response body is larger than the limit of 8388608 bytes." not in text:
            raise Failure(f"the endless reply did not end at the body limit:\n{text[-3000:]}")
        if peaks["endless"] - peaks["short"] > CLIENT_ENDLESS_GROWTH_KIB:
            raise Failure(f"the endless reply's run peaked at {peaks['endless']} KiB, the short one's at {peaks['short']} KiB")
    finally:
        http.kill()
        http.wait()
        web.stop()
        game.stop()
        match.stop()


# --- main: the runs by name -----------------------------------------------------------------------

def main():
    check, scratch = sys.argv[1], sys.argv[2]
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    try:
        if check == "repeatable":
            repeatable(scratch, sys.argv[3], sys.argv[4:])
        elif check == "web-api":
            web_api(scratch, *sys.argv[3:6])
        elif check == "title":
            title(scratch, *sys.argv[3:8])
        elif check == "home":
            home(scratch, *sys.argv[3:8])
        elif check == "layouts":
            layouts(scratch, sys.argv[3], sys.argv[4])
        elif check == "online":
            online(scratch, *sys.argv[3:6])
        elif check == "login":
            login(scratch, *sys.argv[3:8])
        elif check == "email":
            email_login(scratch, *sys.argv[3:8])
        elif check == "waiting":
            waiting(scratch, *sys.argv[3:8])
        elif check == "language":
            language_road(scratch, *sys.argv[3:8])
        elif check == "stack":
            stack_road(scratch, *sys.argv[3:8])
        elif check == "profile":
            profile_road(scratch, *sys.argv[3:8])
        elif check == "store":
            store(scratch, *sys.argv[3:8])
        elif check == "friend-wait":
            friend_wait(scratch, *sys.argv[3:8])
        elif check == "email-kill":
            email_kill(scratch, *sys.argv[3:8])
        elif check == "tables":
            tables(scratch, *sys.argv[3:8])
        elif check == "qr":
            qr(scratch, *sys.argv[3:9])
        elif check == "damaged":
            damaged(scratch, *sys.argv[3:6])
        elif check == "damaged-practice":
            damaged_practice(scratch, *sys.argv[3:6])
        elif check == "client-limits":
            client_limits(scratch, *sys.argv[3:7])
        elif check == "practice":
            practice(scratch, *sys.argv[3:5])
        elif check == "desktop":
            desktop(scratch, *sys.argv[3:5])
        elif check == "damaged-table":
            damaged_table(scratch, *sys.argv[3:5])
        elif check == "metal":
            metal_road(scratch, *sys.argv[3:7])
        elif check == "battle-camera":
            battle_camera(scratch, *sys.argv[3:5])
        elif check == "online-pair":
            online_pair(scratch, *sys.argv[3:8])
        elif check == "online-drop":
            online_drop(scratch, *sys.argv[3:8])
        elif check == "floods":
            floods(scratch, *sys.argv[3:8])
        elif check == "client-floods":
            client_floods(scratch, *sys.argv[3:8])
        elif check == "live-refused":
            live_refused(scratch, *sys.argv[3:8])
        elif check == "server-death":
            server_death(scratch, *sys.argv[3:8])
        elif check == "online-room":
            online_room(scratch, *sys.argv[3:8])
        elif check == "collection":
            collection(scratch, *sys.argv[3:8])
        elif check == "guided":
            guided_introduction(scratch, *sys.argv[3:7])
        elif check == "guide-steps":
            guide_steps(scratch, *sys.argv[3:9])
        elif check == "gallery":
            gallery(scratch, *sys.argv[3:8])
        elif check == "promotion":
            promotion(scratch, *sys.argv[3:8])
        elif check == "live":
            live(scratch, *sys.argv[3:7])
        elif check == "live-battle":
            live_battle(scratch, *sys.argv[3:7])
        elif check == "live-lost":
            live_lost(scratch, *sys.argv[3:7])
        elif check == "live-rejoin":
            live_rejoin(scratch, *sys.argv[3:7])
        elif check == "live-room":
            live_room(scratch, *sys.argv[3:7])
        elif check == "live-four":
            live_four(scratch, *sys.argv[3:7])
        elif check == "live-friends":
            live_friends(scratch, *sys.argv[3:7])
        elif check == "live-actions":
            live_actions(scratch, *sys.argv[3:7])
        elif check == "live-units":
            live_units(scratch, *sys.argv[3:7])
        elif check == "live-guides":
            live_guides(scratch, *sys.argv[3:7])
        elif check == "squad-guide":
            squad_guide(scratch, *sys.argv[3:7])
        elif check == "demo":
            demo(scratch, *sys.argv[3:5])
        elif check == "run-players":
            run_players(scratch, *sys.argv[3:5])
        elif check == "live-invited":
            live_invited(scratch, *sys.argv[3:7])
        elif check == "live-share":
            live_share(scratch, *sys.argv[3:8])
        elif check == "window-focus":
            window_focus(scratch, *sys.argv[3:5])
        elif check == "window":
            window_road(scratch, *sys.argv[3:7])
        elif check == "window-screens":
            window_screens(scratch, *sys.argv[3:7])
        elif check == "window-stopped":
            window_stopped(scratch, *sys.argv[3:7])
        elif check == "window-typing":
            window_typing(scratch, *sys.argv[3:7])
        else:
            raise Failure(f"no check {check}")
    except Skipped as skipped:
        print(f"skipped: {skipped}")
        return 0
    except (Failure, loopback.Failure) as failure:
        print(f"{check}: {failure}")
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
