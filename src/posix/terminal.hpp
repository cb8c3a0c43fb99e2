// Whether the user is watching: progress lines are worth printing only then.
#pragma once

bool stderr_is_terminal();
