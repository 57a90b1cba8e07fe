"""The floor of drawing a large trace: the trace panel's markup as the program left it, set at
once through innerHTML in the program's own window."""

import json
import time

from .base import page_script
from .frames import painted


def floor_once(driver, html):
    """The trace panel's markup set through innerHTML in place of the panel (which is put back
    afterwards): from the script's sending to the panel drawn, and from the script's end to the
    panel drawn, in ms."""
    driver.run(page_script("take-panel"))
    driver.run_async("const done = arguments[0]; requestAnimationFrame(() => setTimeout(done, 50));")
    script = page_script("set-panel").replace("__MARKUP__", json.dumps(html))
    sent = time.time()
    driver.run(script)
    noted = driver.run_async(page_script("collect"))
    drawn = painted(noted["doneFrames"], noted["done"], noted["reveals"])
    driver.run(page_script("put-back"))
    return {"send_to_trace": drawn + noted["origin"] - sent * 1000, "applied_to_trace": drawn - noted["done"],
            "send_to_applied": noted["done"] + noted["origin"] - sent * 1000, "noted": noted}
