"""The gallery's pieces drawn by hand for the issue: each is its cells as
written here, rows of characters with a row of colour keys under each,
and no formula anywhere. One piece to each style of the scene."""

from textmode import (BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN,
                      LIGHT_GREY, DARK_GREY, LIGHT_BLUE, LIGHT_GREEN,
                      LIGHT_CYAN, LIGHT_RED, LIGHT_MAGENTA, YELLOW, WHITE,
                      drawn, drawn_pixels)


def shaded_logo():
    """The word CELLS in the four shades: solid at the top, thinning to
    light shade at the foot, with a dark grey shadow of light shade."""
    rows = [
        "",
        "    ██████  ███████  ██       ██        ██████",
        "   ██░░░░░░ ██░░░░░░ ██░      ██░      ██░░░░░░",
        "   ▓▓░      ▓▓▓▓▓    ▓▓░      ▓▓░       ▓▓▓▓▓",
        "   ▓▓░      ▓▓░░░░   ▓▓░      ▓▓░        ░░░▓▓",
        "   ▒▒░      ▒▒░      ▒▒░      ▒▒░           ▒▒░",
        "    ▒▒▒▒▒▒  ▒▒▒▒▒▒▒  ▒▒▒▒▒▒▒  ▒▒▒▒▒▒▒  ▒▒▒▒▒▒░░",
        "     ░░░░░░  ░░░░░░░  ░░░░░░░  ░░░░░░░  ░░░░░░",
        "",
        "  ░░▒▒▓▓██  four shades, one logo  ██▓▓▒▒░░",
        "",
    ]
    colours = [
        " ",
        "    yyyyyy  yyyyyyy  yy       yy        yyyyyy",
        "   yyssssss yyssssss yys      yys      yyssssss",
        "   oos      ooooo    oos      oos       ooooo",
        "   oos      oossss   oos      oos        sssoo",
        "   rrs      rrs      rrs      rrs           rrs",
        "    rrrrrr  rrrrrrr  rrrrrrr  rrrrrrr  rrrrrrss",
        "s",
        " ",
        "  dddddddd gggggggggggggggggggggggg dddddddd ",
        " ",
    ]
    return drawn(rows, colours, {
        " ": (LIGHT_GREY, BLACK), "y": (YELLOW, BLACK), "o": (YELLOW, RED),
        "r": (LIGHT_RED, BLACK), "s": (DARK_GREY, BLACK),
        "d": (LIGHT_CYAN, BLACK), "g": (LIGHT_GREY, BLACK)})


def landscape():
    """A lake under the mountains at night, the moon in the water."""
    rows = [
        "  ·        ∙          ·        ·           ▄▄        ·       ∙     ·  ",
        "       ·         ·        ∙          ·   ▐████▌    ·           ·      ",
        "  ∙          ·        ·          ·        ▀██▀          ∙          ·  ",
        "             ▄▄             ·         ·          ·           ▄        ",
        "   ·       ▄█▀▀█▄        ▄▄               ·        ▄▄      ▄█▀█▄      ",
        "         ▄█▀░░░░▀█▄    ▄█▀▀█▄          ▄▄        ▄█▀▀█▄  ▄█▓▒░▒▓█▄    ",
        "       ▄█▓▒░░░░░░▒▓█▄▄█▓▒░░▒▓█▄      ▄█▀▀█▄    ▄█▓▒░░▒▓██▓▒░░░░░▒▓█▄  ",
        "     ▄█▓▓▒▒░░░░░░▒▒▓▓█▓▒░░░░▒▓▓█▄▄▄▄█▓▒░░▒▓█▄▄█▓▒░░░░░▒▓▓▒░░░░░░░▒▓██▄",
        "▄▄▄▄██▓▓▓▒▒▒░░░░▒▒▒▓▓▓▒▒░░░░▒▒▓▓██▓▓▒░░░░▒▓▓██▓▒░░░░░░░▒▒░░░░░░░░▒▓▓█",
        "♣♠♣♠♣♣♠♣♠♣♠♣♣♠♣♠♣♠♣♣♠♣♠♣♠♣♣♠♣♠♣♠♣♣♠♣♠♣♠♣♠♣♣♠♣♠♣♠♣♣♠♣♠♣♠♣♣♠♣♠♣♠♣♠♣♣",
        "░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░▒▓▓▒░░░░░░░░░░░░░░░░░░░░░░░░░░",
        "  ≈    ~     ≈      ~    ≈     ~      ≈  ░▒▒░   ~    ≈      ~     ≈   ",
        "      ~    ≈     ~     ≈    ~     ≈       ▒▒    ≈       ~     ≈       ",
        "   ≈      ~    ≈    ~      ≈    ~     ≈  ─▒▒─     ~    ≈     ~     ≈  ",
        "       ≈      ~       ≈       ~     ≈      ░      ≈      ~       ≈    ",
        " ~   ≈      ~     ≈       ~      ≈      ~  ─  ~       ≈     ~     ≈   ",
        "",
        "              the lake at midnight, by the light of one moon",
    ]
    colours = [
        "sssssssssssssssssssssssssssssssssssssssssssmmssssssssssssssssssssssssss",
        "sssssssssssssssssssssssssssssssssssssssssmmmmmmssssssssssssssssssssssss",
        "ssssssssssssssssssssssssssssssssssssssssssmmmmsssssssssssssssssssssssss",
        "             nn                                              n",
        "           nnnnnn        nn                        nn      nnnnn",
        "         nnnbbbbnnn    nnnnnn          nn        nnnnnn  nnbbbbbnn",
        "       bbbbbbbbbbbbbbbbbbbbbbbb      nnnnnn    bbbbbbbbbbbbbbbbbbbbb",
        "b",
        "b",
        "g",
        "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwrrrrwwwwwwwwwwwwwwwwwwwwwwwwwwww",
        "cccccccccccccccccccccccccccccccccccccccccrrrrccccccccccccccccccccccccccc",
        "ccccccccccccccccccccccccccccccccccccccccccrrcccccccccccccccccccccccccccc",
        "cccccccccccccccccccccccccccccccccccccccccrrrrccccccccccccccccccccccccccc",
        "cccccccccccccccccccccccccccccccccccccccccccrcccccccccccccccccccccccccccc",
        "cccccccccccccccccccccccccccccccccccccccccccrcccccccccccccccccccccccccccc",
        " ",
        "t",
    ]
    return drawn(rows, colours, {
        " ": (LIGHT_GREY, BLACK), "s": (LIGHT_GREY, BLACK),
        "m": (YELLOW, BLACK), "n": (WHITE, BLACK), "b": (LIGHT_BLUE, BLACK),
        "g": (GREEN, BLACK), "w": (BLUE, BLACK), "c": (CYAN, BLACK),
        "r": (YELLOW, BLACK), "t": (DARK_GREY, BLACK)})


def character():
    """The night cook: a cat in a chef's hat, shaded in brown."""
    rows = [
        "          ▄▄▄▄  ▄▄▄▄          ",
        "        ▄█████▄▄█████▄        ",
        "       ██████████████▌        ",
        "        ▀████████████▀        ",
        "         ████████████         ",
        "         ▀▀▀▀▀▀▀▀▀▀▀▀         ",
        "       ▄▓▄          ▄▓▄       ",
        "      █▒▒▒▀▄▄▄▄▄▄▄▄▀▒▒▒█      ",
        "      █▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒█      ",
        "     █▒▒ ▄██▄ ▒▒ ▄██▄ ▒▒█     ",
        "     █▒▒ ▀██▀ ▒▒ ▀██▀ ▒▒█     ",
        "  ───█▒▒▒▒▒▒▒▒▄▄▒▒▒▒▒▒▒▒█───  ",
        "   ── ▀▄▒▒▒▒▒▀▀▀▀▒▒▒▒▒▄▀ ──   ",
        "        ▀▀▄▄▒▒▒▒▒▒▄▄▀▀        ",
        "       ▄▄███▀▀▀▀▀▀███▄▄       ",
        "     ▄█▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓█▄     ",
        "    ▐█▓▓▓▓▓▓▓▓○▓▓▓▓▓▓▓▓▓█▌    ",
        "    ▐█▓▓▓▓▓▓▓▓○▓▓▓▓▓▓▓▓▓█▌    ",
        "",
        "   the night cook, who tastes",
        "     everything twice",
    ]
    colours = [
        "w",
        "w",
        "w",
        "w",
        "w",
        "lllllllllllllllllllllllllllll",
        "       bob          bob",
        "      bbbbbbbbbbbbbbbbbbbb",
        "b",
        "     bbb eeee bb eeee bbb",
        "     bbb eeee bb eeee bbb",
        "  kkkbbbbbbbbbppbbbbbbbbbkkk",
        "   kk bbbbbbbppppbbbbbbb kk",
        "b",
        "       wwwwwwwwwwwwwwwwww",
        "     wwlllllllllllllllllww",
        "    wwwlllllllllklllllllllwww",
        "    wwwlllllllllklllllllllwww",
        " ",
        "t",
        "t",
    ]
    return drawn(rows, colours, {
        " ": (LIGHT_GREY, BLACK), "w": (WHITE, BLACK),
        "l": (LIGHT_GREY, BLACK), "b": (BROWN, BLACK), "o": (YELLOW, BROWN),
        "e": (LIGHT_GREEN, BLACK), "p": (LIGHT_MAGENTA, BLACK),
        "k": (DARK_GREY, BLACK), "t": (DARK_GREY, BLACK)})


def plain_ascii():
    """A pot of tea in the ninety-five printable characters of ASCII and
    one colour: the oldest style of all, and the one every screen shows."""
    rows = [
        "                     (    )   (",
        "                      )  (     )",
        "                     (    )   (",
        "                 _.-'''''''''-._",
        "         ___   .'   _________   '.      _",
        "        /   \\ /   .'  T E A  '.   \\    / )",
        "        |  |_|   |    for     |   |__/ /",
        "         \\   |   |    two     |   ___ /",
        "          '. |    '._________.'   |",
        "            '|                    |",
        "             \\                   /",
        "              '._             _.'",
        "            _____'-._______.-'_____",
        "           (_______________________)",
        "",
        "        ninety-five characters, one ink",
    ]
    colours = ["g"] * 15 + ["t"]
    return drawn(rows, colours, {"g": (LIGHT_GREY, BLACK),
                                 "t": (DARK_GREY, BLACK)})


def half_blocks():
    """A mushroom in the grass, drawn as pixels two to a cell."""
    rows = [
        "................................................",
        "................................................",
        "..................RRRRRRRRRRRR..................",
        "...............RRRRRRWWRRRRRRRRRR...............",
        ".............RRRRRRRWWWWRRRRRRRRRRR.............",
        "...........RRRWWRRRRWWWWRRRRRRRWWRRRR...........",
        "..........RRRWWWWRRRRWWRRRRRRRWWWWRRRR..........",
        ".........RRRRRWWRRRRRRRRRRRRRRRWWRRRRRR.........",
        "........RRRRRRRRRRRRRRRRRWWRRRRRRRRRRRRRR.......",
        "........RRRRRRRRRRRRRRRRWWWWRRRRRRRRRRRRR.......",
        ".......rRRRWWRRRRRRRRRRRRWWRRRRRRRRRWWRRRr......",
        ".......rrRWWWWRRRRRRRRRRRRRRRRRRRRRWWWWRrr......",
        "........rrrWWrrRRRRRRRRRRRRRRRRRRrrrWWrrr.......",
        ".........rrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr........",
        "..............LLLLWWWWWWWWWWWLLLL...............",
        "...............LWWWWWWWWWWWWWWWL................",
        "................WWWWWWWWWWWWWWW.................",
        "................WWWWWWWWWWWWWLL.................",
        "................WWWWWWWWWWWWWLL.................",
        "...............LWWWWWWWWWWWWWLLL................",
        "...g.....g.....LWWWWWWWWWWWWLLLL....g.......g...",
        "..gG...g.Gg..g.LWWWWWWWWWWWWLLLL...gG..g...gG...",
        ".gGGg.gGgGGg.GgGGGWWWWWWWWWWLLGGGg.GGgGGg.gGGg.g",
        "GGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGG",
        "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
        "bbybbbbybbbbbybbbbbbybbbbbbybbbbbbbybbbbbybbbbbb",
    ]
    return drawn_pixels(rows, {".": BLACK, "R": RED, "r": MAGENTA,
                               "W": WHITE, "L": LIGHT_GREY, "G": GREEN,
                               "g": LIGHT_GREEN, "b": BROWN, "y": YELLOW})


def ice_colours():
    """A sign of lit tiles, each letter on a bright paper: iCE colours,
    bit 7 of each attribute a bright background. Where the paper's bright
    half is not shown, each tile keeps its dark one and the sign still
    reads."""
    rows = [
        "╔══════════════════════════════════════════╗",
        "║                                          ║",
        "║   ▄▄▄   ▄▄▄   ▄▄▄   ▄▄▄   ▄▄▄   ▄▄▄      ║",
        "║   █O█   █P█   █E█   █N█   ░▒▓   ☼☼☼      ║",
        "║   ▀▀▀   ▀▀▀   ▀▀▀   ▀▀▀   ▀▀▀   ▀▀▀      ║",
        "║                                          ║",
        "║    A L L   N I G H T   A T   T H E       ║",
        "║                                          ║",
        "║  ▐ K I T C H E N ▌   ▐ B A R ▌           ║",
        "║                                          ║",
        "╚══════════════════════════════════════════╝",
    ]
    colours = [
        "f",
        "f                                          f",
        "f   aaa   bbb   ccc   ddd   eee   hhh      f",
        "f   aAa   bBb   cCc   dDd   eEe   hHh      f",
        "f   aaa   bbb   ccc   ddd   eee   hhh      f",
        "f                                          f",
        "fiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiif",
        "f                                          f",
        "f  jjjjjjjjjjjjjjjjj   kkkkkkkkkkk         f",
        "f                                          f",
        "f",
    ]
    return drawn(rows, colours, {
        " ": (BLACK, BLUE), "f": (WHITE, LIGHT_BLUE),
        "a": (YELLOW, BLUE), "A": (BLACK, YELLOW),
        "b": (LIGHT_CYAN, BLUE), "B": (BLACK, LIGHT_CYAN),
        "c": (LIGHT_MAGENTA, BLUE), "C": (BLACK, LIGHT_MAGENTA),
        "d": (LIGHT_GREEN, BLUE), "D": (BLACK, LIGHT_GREEN),
        "e": (WHITE, BLUE), "E": (RED, WHITE),
        "h": (LIGHT_RED, BLUE), "H": (YELLOW, LIGHT_RED),
        "i": (YELLOW, LIGHT_BLUE), "j": (BLUE, WHITE),
        "k": (BLUE, YELLOW)}, ice=True)
