"""norvi-sms and norvi-cli on one send log: the window's 失敗重發 is refused while norvi-cli resend of the loaded
log runs, and after it ran ("請重新載入後再重發"); loaded again, nothing is left to resend. The other way round,
norvi-cli resend waits for a log the window resent from until the window saved it, then resends nothing. The
gateway gets each failed message once."""

import os
import subprocess
import time

import journey
from journey import check, never, wait_for, read_log, write_log

FAILED = [dict(name=f"N{i}", mobile=f"091200000{i}", time="20240301093000", code="-1", result="網路連線失敗",
               content="請回電") for i in range(3)]


def start_cli(j, *args):
    return subprocess.Popen([j.cli, "-q", "-C", j.start_dir, *args], env=j.env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True)


def confirm_run_end(j):
    """The progress window's 確定, once the run let it be pressed: on a slow gateway the texts the accessibility
    bus gives of the window can stay as it first read them, so the end is told by the button."""
    progress = j.window("作業進度", "dialog")
    button = j.control(progress, "push button", "確定")
    wait_for("the run to end", lambda: j.enabled(button))
    j.click(button, what="確定 of the progress window")
    j.window_gone("作業進度")


def shared_log_journey(j):
    j.start_gateway("--reply-delay", "300")
    j.write_config()
    day = os.path.join(j.log_dir, "day.log")
    write_log(day, FAILED)
    j.start_program()
    j.load_log(day, len(FAILED))

    # norvi-cli resends the loaded log: the window's resend is refused, naming it.
    cli = start_cli(j, "resend", "--log", day)
    wait_for("norvi-cli to send", lambda: j.gateway_requests("send"))
    j.popup_below_rows("失敗重發(R)")
    box = j.message_box(starting=f"{day} 正由另一個程式（norvi-cli (PID {cli.pid})）使用中")
    j.press(box, "確定")
    _, err = cli.communicate(timeout=60)
    check(cli.returncode == 0, f"norvi-cli resend failed: {err}")
    check(len(j.gateway_requests("send")) == 3, f"the gateway got: {j.gateway_requests('send')}")

    # It ran: the listed rows are not the log's any more.
    j.popup_below_rows("失敗重發(R)")
    box = j.message_box(starting=f"{day} 在載入或上次儲存之後已被其他程式變更")
    j.press(box, "確定")
    j.menu("檔案(F)", "載入紀錄(L)...")
    j.choose_file("載入紀錄", day)
    j.answer("要清除現有的傳送紀錄？", "是")
    j.confirm_progress("發訊紀錄載入完成")
    j.wait_rows("the log with norvi-cli's rows", lambda rows: len(rows) == 6)
    j.popup_below_rows("失敗重發(R)")
    j.answer("沒有確定失敗的訊息需要重新傳送！\n略過 3 筆：已重發過 3 筆", "確定")

    # The other way round, on another log: norvi-cli waits until the window saved its resent rows there.
    other = os.path.join(j.log_dir, "other.log")
    write_log(other, [dict(r, mobile=r["mobile"].replace("0912", "0913")) for r in FAILED])
    j.menu("檔案(F)", "載入紀錄(L)...")
    j.choose_file("載入紀錄", other)
    j.answer("要清除現有的傳送紀錄？", "是")
    j.confirm_progress("發訊紀錄載入完成")
    j.popup_below_rows("失敗重發(R)")
    j.answer("要清除現有的傳送紀錄？", "否")
    confirm_run_end(j)
    cli = start_cli(j, "resend", "--log", other)
    never("norvi-cli to end while the window holds the log", lambda: cli.poll() is not None, 2)
    j.menu("檔案(F)", "儲存紀錄(S)...")
    j.choose_file("儲存紀錄", other)
    j.answer("該檔案已存在，要覆蓋？", "是")
    j.confirm_progress("發訊紀錄儲存完成")
    _, err = cli.communicate(timeout=60)
    check(cli.returncode == 0 and "已重發過 3 筆" in err, f"norvi-cli resend said ({cli.returncode}): {err}")
    check(len(read_log(other)) == 6, f"{other} holds {len(read_log(other))} rows")
    sends = j.gateway_requests("send")
    check(len(sends) == 6 and len(set(s.split(" mode")[0] for s in sends)) == 6, f"the gateway got: {sends}")


if __name__ == "__main__":
    journey.run(shared_log_journey)
