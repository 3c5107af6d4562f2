"""The words of the real-program corpus (real_corpus.py) beyond the running
text it shares with the page corpus (page_text.py): orders and invoices for
bordered tables, settings, chats, code and what a terminal shows. Tables are
made here from a fixed seed, so the same rows come out every time. Every
character is one the recogniser's keys hold and code page 936 can spell;
real_corpus.py checks that when it renders.
"""
import random

# The order table's first row is the case the seam faults were first seen
# on: a bordered table of 14 px Liberation Sans at 1920x1080.
FIRST_ORDER = ("SO-20421", "Harbor Supplies Ltd", "2026-01-07", "2026-02-06", "12,980.75", "Shipped", "M. Keller")

CUSTOMERS_EN = [
    "Harbor Supplies Ltd", "Green Valley Farms", "Northwind Traders", "Blue Sky Travel", "Maple Street Bakery",
    "Summit Engineering", "Riverside Clinic", "Oak and Iron Studio", "Lakeside Hotel", "City Print Works",
    "Westfield Motors", "Pine Ridge Dental", "Silver Line Logistics", "Bright Path School", "Copper Kettle Cafe",
    "Stonebridge Legal", "Evergreen Nursery", "Atlas Freight", "Redwood Furniture", "Crescent Optics",
]
STATUSES_EN = ["Shipped", "Open", "Paid", "Overdue", "Pending", "Cancelled", "Delivered"]
OWNERS = ["M. Keller", "J. Ortiz", "A. Novak", "S. Lindqvist", "R. Banerjee", "T. Okafor", "L. Moreau"]

CUSTOMERS_ZH = [
    "北京云帆科技", "上海青禾贸易", "杭州木子文化", "广州南风餐饮", "成都远山旅行", "武汉长江印刷", "南京紫金医疗",
    "西安古城书店", "厦门海风咖啡", "苏州小桥家居", "重庆山城物流", "天津港湾电子", "青岛蓝湾渔业", "长沙橘洲传媒",
    "昆明春城花卉", "大连星海船舶",
]
STATUSES_ZH = ["已发货", "待付款", "已完成", "已取消", "待发货", "部分退款"]
CITIES_ZH = ["北京", "上海", "杭州", "广州", "成都", "武汉", "南京", "西安", "厦门", "苏州"]

MONTH_DAYS = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31]


def _date(year, month, day):
    """The date day - 1 days after the first of the month, as yyyy-mm-dd."""
    while day > MONTH_DAYS[month - 1]:
        day -= MONTH_DAYS[month - 1]
        month += 1
        if month > 12:
            month, year = 1, year + 1
    return f"{year:04d}-{month:02d}-{day:02d}"


def amount(value):
    """12980.75 as 12,980.75."""
    return f"{value:,.2f}"


def orders(count, seed=20):
    """Rows of (order, customer, order date, due date, amount, status, owner);
    the first is FIRST_ORDER. Only Random.random() is used: its sequence for
    a seed is the same on every Python."""
    rng = random.Random(seed)

    def pick(items):
        return items[int(rng.random() * len(items))]
    rows = [FIRST_ORDER]
    number, day = 20421, 7
    for _ in range(count - 1):
        number += 1 + int(rng.random() * 9)
        day += int(rng.random() * 3)
        value = round(50 + rng.random() ** 2 * 48000, 2)
        rows.append((f"SO-{number}", pick(CUSTOMERS_EN), _date(2026, 1, day), _date(2026, 1, day + 30),
                     amount(value), pick(STATUSES_EN), pick(OWNERS)))
    return rows


ORDER_HEADER = ["Order", "Customer", "Order date", "Due date", "Amount", "Status", "Owner"]


def invoices_zh(count, seed=936):
    """Rows of (invoice, customer, city, date, amount, tax, status)."""
    rng = random.Random(seed)

    def pick(items):
        return items[int(rng.random() * len(items))]
    rows = []
    number, day = 80310, 3
    for _ in range(count):
        number += 1 + int(rng.random() * 5)
        day += int(rng.random() * 2)
        value = round(200 + rng.random() ** 2 * 90000, 2)
        rows.append((f"FP{number:08d}", pick(CUSTOMERS_ZH), pick(CITIES_ZH), _date(2025, 11, day), amount(value),
                     amount(round(value * 0.13, 2)), pick(STATUSES_ZH)))
    return rows


INVOICE_HEADER_ZH = ["发票号", "客户", "城市", "开票日期", "金额", "税额", "状态"]

# Settings: (section, [(label, value or None for a check box's line)]).
SETTINGS_EN = [
    ("General", [("Device name", "WS-0417-FINANCE"), ("Language", "English (United Kingdom)"),
                 ("Time zone", "(UTC+01:00) Amsterdam, Berlin, Rome"), ("Date format", "2026-01-07")]),
    ("Sync", [("Account", "m.keller@northwind.example.com"), ("Sync interval", "15 minutes"),
              ("Last sync", "2026-01-07 09:41:05"), ("Sync over metered connections", None)]),
    ("Storage", [("Cache folder", "C:\\Users\\mkeller\\AppData\\Local\\Northwind"), ("Cache size", "2,048 MB"),
                 ("Keep deleted items for", "30 days"), ("Clear the cache when I sign out", None)]),
]
SETTINGS_NAV_EN = ["General", "Accounts", "Sync", "Storage", "Notifications", "Privacy", "Updates", "About"]

SETTINGS_ZH = [
    ("常规", [("设备名称", "财务部-王芳的电脑"), ("界面语言", "简体中文"), ("时区", "(UTC+08:00) 北京，重庆，香港"),
            ("日期格式", "2026年1月7日")]),
    ("同步", [("账户", "wangfang@example.com"), ("同步间隔", "每 15 分钟"), ("上次同步", "今天 09:41"),
            ("使用移动数据时也同步", None)]),
    ("存储", [("缓存位置", "D:\\数据\\缓存"), ("缓存大小", "2,048 MB"), ("已删除项目保留", "30 天"),
            ("退出登录时清除缓存", None)]),
]
SETTINGS_NAV_ZH = ["常规", "账户", "同步", "存储", "通知", "隐私", "更新", "关于"]

# A dialog of twelve lines: its title, eight rows, two check boxes, buttons.
DIALOG_TITLE = "Proxy settings"
DIALOG_ROWS = [("Proxy type", "HTTP"), ("Server", "proxy.northwind.local"), ("Port", "8080"),
               ("User name", "mkeller"), ("Bypass for", "*.local; 10.0.0.0/8"), ("Timeout", "30 seconds"),
               ("Retries", "3"), ("Last change", "2026-01-07 09:41")]
DIALOG_CHECKS = ["Use this proxy for all protocols", "Do not use the proxy for local addresses"]
DIALOG_BUTTONS = ["OK", "Cancel", "Apply"]

# Chats: (side, sender or None, message); "time" lines stand in the middle.
CHAT_EN = [
    ("time", None, "Tuesday 14:20"),
    ("in", "Maria", "Did the build for release 4.2.1 finish? QA is waiting for it."),
    ("out", None, "Yes, it is on the share under releases/4.2.1, both the installer and the zip."),
    ("in", "Maria", "Great. The checksum file too? Last time it was missing and they could not verify anything."),
    ("out", None, "It is there: SHA256SUMS, 3 files, signed this morning at 09:41."),
    ("in", "Tom", "Two tests failed on the 4K screens: the login page text is tiny at 100 % scaling."),
    ("out", None, "I saw it. The default zoom now follows the system setting; a new build follows tonight."),
    ("time", None, "Tuesday 17:45"),
    ("in", "Maria", "Release notes are ready for review, 12 items, 3 of them fixes for the sync service."),
    ("out", None, "Thanks, I will read them before the meeting at 10:00 tomorrow."),
    ("in", "Tom", "Order SO-20433 was shipped twice, can someone check the warehouse log?"),
    ("out", None, "On it. It was one order with two parcels, 2 x 7.5 kg; the invoice is right."),
]
CHAT_ZH = [
    ("time", None, "昨天 21:03"),
    ("in", "李明", "下周一的版本发布会改到上午 10:30 了，会议室换成 B 座 3 楼。"),
    ("out", None, "收到，我把日程更新一下。演示用的笔记本已经装好 4.2.1 版本了。"),
    ("in", "李明", "好的。客户那边问能不能加一页关于数据同步的说明，最好有具体数字。"),
    ("out", None, "可以，上个月同步成功率是 99.7%，平均延迟 3.2 秒，我做成一张表。"),
    ("in", "王芳", "订单 SO-20433 的发票已经开好了，金额 12,980.75 元，明天寄出。"),
    ("out", None, "谢谢！顺便提醒一下，2026-01-07 之前要把报销单交给财务。"),
    ("time", None, "今天 08:15"),
    ("in", "李明", "天气预报说周一有雨，大家早点出门，地铁 2 号线可能会很挤。"),
    ("out", None, "好的，我八点半之前到，先去会议室调试投影仪。"),
    ("in", "王芳", "我带打印好的资料，一共 40 份，够用了吧？"),
    ("out", None, "够了，参会的一共 28 个人。"),
]

# Code: lines of a source file; a line may be a lone bracket.
CODE_JS = [
    "// Totals per customer for the orders table.",
    "import { formatAmount, parseDate } from \"./format.js\";",
    "",
    "export function totalsByCustomer(orders, since) {",
    "  const totals = new Map();",
    "  for (const order of orders) {",
    "    if (parseDate(order.date) < since) {",
    "      continue;",
    "    }",
    "    const current = totals.get(order.customer) ?? 0;",
    "    totals.set(",
    "      order.customer,",
    "      current + Number(order.amount.replace(/,/g, \"\"))",
    "    );",
    "  }",
    "  return [...totals.entries()]",
    "    .sort((a, b) => b[1] - a[1])",
    "    .map(([customer, total]) => ({",
    "      customer,",
    "      total: formatAmount(total),",
    "    }));",
    "}",
    "",
    "export function overdue(orders, today) {",
    "  return orders.filter(",
    "    (order) =>",
    "      order.status !== \"Paid\" &&",
    "      parseDate(order.due) < today",
    "  );",
    "}",
    "",
    "// 30 days after 2026-01-07 is 2026-02-06.",
    "export const PAYMENT_DAYS = 30;",
    "export const FIRST_ORDER = \"SO-20421\";",
    "export const LIMIT = 12980.75;",
]
CODE_PY = [
    "import csv",
    "from decimal import Decimal",
    "",
    "",
    "# 读取发票文件，按城市汇总金额和税额",
    "def load_invoices(path):",
    "    with open(path, encoding=\"utf-8\") as f:",
    "        return [",
    "            row",
    "            for row in csv.DictReader(f)",
    "            if row[\"status\"] != \"已取消\"",
    "        ]",
    "",
    "",
    "def summarize(rows):",
    "    totals = {}",
    "    for row in rows:",
    "        city = row[\"city\"]",
    "        amount = Decimal(row[\"amount\"].replace(\",\", \"\"))",
    "        tax = Decimal(row[\"tax\"].replace(\",\", \"\"))",
    "        before = totals.get(city, (Decimal(0), Decimal(0)))",
    "        totals[city] = (",
    "            before[0] + amount,",
    "            before[1] + tax,",
    "        )",
    "    return totals",
    "",
    "",
    "# 结果按金额从大到小打印",
    "if __name__ == \"__main__\":",
    "    result = summarize(load_invoices(\"invoices.csv\"))",
    "    for city, (amount, tax) in sorted(",
    "        result.items(),",
    "        key=lambda item: item[1][0],",
    "        reverse=True,",
    "    ):",
    "        print(f\"{city}\\t{amount:,.2f}\\t{tax:,.2f}\")",
]

# Docs with a sidebar (Chinese): navigation and sections of (heading, paragraphs).
DOCS_NAV_ZH = ["快速开始", "安装与升级", "账户与权限", "数据同步", "备份与恢复", "命令行工具", "常见问题", "版本说明"]
DOCS_ZH = [
    ("数据同步", [
        "同步服务会在后台检查本地文件和云端文件的差异，只上传发生变化的部分。默认每 15 分钟检查一次，也可以在设置页面中"
        "改为手动同步。同步过程中可以继续编辑文件，保存以后会自动加入下一次同步。",
        "如果同一个文件在两台设备上同时被修改，系统会保留两个版本，并在文件名后面加上设备名称和时间，例如“报告 "
        "(WS-0417 2026-01-07).docx”。请打开两个版本比较内容，再删除不需要的那一个。"]),
    ("同步失败怎么办", [
        "请先确认网络连接正常，并且账户没有超过存储空间的限额。可以在“存储”页面查看已用空间，个人版为 50 GB，团队版"
        "为每人 1 TB。如果空间足够，仍然无法同步，请退出登录后重新登录一次。",
        "仍然无法解决的话，请在“帮助”菜单中选择“导出诊断信息”，把生成的压缩包发送到 support@example.com，并注明"
        "出现问题的时间和设备名称。我们通常会在一个工作日内回复。"]),
]

# What the terminals show: (prompt's command, output lines). The prompt is
# drawn before each command; colours are added by real_corpus.py.
PROMPT_USER, PROMPT_HOST, PROMPT_DIR = "deploy", "build-01", "~/app"

LS_SMALL = [
    "total 64",
    "drwxr-xr-x 2 deploy deploy  4096 Jan  7 09:41 bin",
    "-rw-r--r-- 1 deploy deploy  1873 Jan  7 09:41 config.yaml",
    "drwxr-xr-x 5 deploy deploy  4096 Jan  6 17:02 deploy",
    "-rw-r--r-- 1 deploy deploy 20421 Jan  5 11:30 orders.csv",
    "-rwxr-xr-x 1 deploy deploy   912 Jan  7 08:15 run.sh",
    "drwxr-x--- 3 deploy deploy  4096 Dec 30 10:00 secrets",
]
DF_SMALL = [
    "Filesystem      Size  Used Avail Use% Mounted on",
    "/dev/sda1        98G   41G   52G  44% /",
]

LS_RELEASES = [
    "total 40",
    "drwxr-xr-x 4 deploy deploy 4096 Dec 12 16:20 4.1.0",
    "drwxr-xr-x 4 deploy deploy 4096 Dec 19 10:05 4.1.1",
    "drwxr-xr-x 4 deploy deploy 4096 Jan  5 11:30 4.2.0",
    "drwxr-xr-x 4 deploy deploy 4096 Jan  7 09:41 4.2.1",
    "-rw-r--r-- 1 deploy deploy  230 Jan  7 09:41 SHA256SUMS",
    "-rw-r--r-- 1 deploy deploy  833 Jan  7 09:41 SHA256SUMS.sig",
    "lrwxrwxrwx 1 deploy deploy    5 Jan  7 09:42 current -> 4.2.1",
    "-rw-r--r-- 1 deploy deploy 1024 Jan  7 09:42 deploy.lock",
]
DF_FULL = [
    "Filesystem      Size  Used Avail Use% Mounted on",
    "udev            7.8G     0  7.8G   0% /dev",
    "tmpfs           1.6G  2.1M  1.6G   1% /run",
    "/dev/nvme0n1p2  468G  201G  244G  46% /",
    "tmpfs           7.8G     0  7.8G   0% /dev/shm",
    "/dev/nvme0n1p1  511M  5.9M  506M   2% /boot/efi",
    "/dev/sdb1       1.8T  1.1T  643G  64% /srv/backup",
    "tmpfs           1.6G   64K  1.6G   1% /run/user/1000",
]
GIT_LOG = [
    "9f3c2a1 (HEAD -> main, tag: v4.2.1) Sync: retry uploads after a timeout of 30 s",
    "e71b0d4 Orders: due date is 30 days after the order date",
    "0c58f2e Tables: keep amounts such as 12,980.75 right-aligned",
    "b4d0a97 Build: sign SHA256SUMS in the release job",
    "5a2e61c Docs: how to restore a backup from 2026-01-07",
]


def deploy_log(count, seed=7):
    """Log lines of a deployment, long ones among them (a terminal's full width)."""
    rng = random.Random(seed)
    events = [
        ("INFO", "orders-api", "GET /api/v2/orders?customer=Harbor%20Supplies&since=2026-01-01 200 in {ms} ms "
                                "({n} rows, cache hit)"),
        ("INFO", "sync", "uploaded {n} changed blocks of releases/4.2.1/app-4.2.1-x64.zip to store-02 "
                         "({ms} ms, 0 retries)"),
        ("WARN", "orders-api", "slow query on orders_2026_01: {ms} ms for SELECT id, customer, amount FROM orders "
                               "WHERE due < now() AND status <> 'Paid' ORDER BY due LIMIT {n}"),
        ("INFO", "worker-3", "invoice SO-{id} rendered to /srv/invoices/2026/01/SO-{id}.pdf in {ms} ms"),
        ("ERROR", "mailer", "could not deliver reminder for SO-{id} to billing@northwind.example.com: "
                            "451 4.7.1 try again later (attempt {attempt} of 5)"),
        ("INFO", "health", "check passed: db 0 errors, queue {n} jobs, disk /srv 46% used, memory 3.1 GiB of 15.6 GiB"),
        ("INFO", "deploy", "step {step}/9 done: migrate schema 2026_01_07_0941_add_due_date_index in {ms} ms"),
    ]
    lines = []
    seconds = 41 * 60 + 5
    for _ in range(count):
        level, source, text = events[int(rng.random() * len(events))]
        seconds += int(rng.random() * 4)
        ms = int(3 + rng.random() ** 3 * 2400)
        n = int(1 + rng.random() * 300)
        text = text.format(ms=ms, n=n, id=20421 + int(rng.random() * 60), attempt=1 + int(rng.random() * 5),
                           step=1 + int(rng.random() * 9))
        lines.append(f"2026-01-07 09:{seconds // 60 % 60:02d}:{seconds % 60:02d}.{int(rng.random() * 1000):03d} "
                     f"{level:<5} [{source}] {text}")
    return lines


# The dense page's activity panel.
ACTIVITY = [
    "M. Keller approved refund SO-20433 (2 x 7.5 kg, 1,240.00)",
    "J. Ortiz changed the due date of SO-20447 to 2026-02-20",
    "A. Novak exported 312 orders to orders-2026-01.csv",
    "S. Lindqvist added a note to Green Valley Farms",
    "R. Banerjee sent 14 payment reminders",
    "T. Okafor closed ticket 8841: invoice address wrong",
    "L. Moreau created customer Crescent Optics",
    "M. Keller merged duplicate customer Atlas Freight",
    "J. Ortiz marked SO-20452 as delivered",
    "A. Novak changed the tax rate for Pine Ridge Dental",
]
