"""The words of the page corpus (page_corpus.py): running text in English,
Chinese and both mixed, and the short texts of forms, tables, chats, code and
web pages. Every character is one the recogniser's keys hold and code page
936 can spell; page_corpus.py checks that when it renders.
"""

EN = [
    "The city council met on Tuesday evening to discuss the future of the old railway yard near the river. "
    "For more than twenty years the site has been closed to the public, and the buildings that once repaired "
    "steam engines now stand empty behind a tall fence. Several plans have been proposed, from a new housing "
    "district to a large park with playing fields, but none has yet found enough support.",
    "Residents who spoke at the meeting were mostly in favour of keeping some of the old workshops. One of them, "
    "a retired engineer who worked at the yard in the seventies, said the brick halls could become a market or a "
    "museum. Others asked about traffic, noise and the cost of cleaning the ground, which may still hold oil and "
    "metal from the years of heavy use.",
    "Weather forecasters expect a dry and sunny weekend across most of the region, with temperatures rising to "
    "twenty-six degrees on Saturday afternoon. A band of cloud may bring light rain to the coast on Sunday night, "
    "but it should clear before the morning commute. Farmers have welcomed the warm spell after a cold and wet "
    "spring that delayed planting by almost three weeks.",
    "The library will extend its opening hours from the first of June. On weekdays the reading rooms will stay "
    "open until nine in the evening, and on Saturdays until six. The children's section will host a story hour "
    "every Wednesday at four, and volunteers will offer free help with computers and online forms on Thursday "
    "mornings.",
    "Good software updates are almost invisible. They download in the background, install while the computer is "
    "idle and never ask the user to make a choice they do not understand. When something does go wrong, the "
    "update should explain what happened in plain words and offer a simple way back to the version that worked "
    "before.",
    "Our team spent the last quarter rebuilding the search service from the ground up. The old version indexed "
    "every document once a night, so new files could not be found until the next day. The new service watches "
    "for changes and updates the index within a few seconds, while using less memory than before on the same "
    "servers.",
    "Tea has been grown on the hills above the village for more than three hundred years. In early spring the "
    "youngest leaves are picked by hand, dried in large iron pans and rolled into thin twists. The first harvest "
    "is small and expensive, and most of it is sold to regular buyers who return every year for the same "
    "gardens.",
    "A short walk from the station, the botanical garden offers a quiet escape from the busy streets. Its glass "
    "houses hold plants from deserts, rain forests and mountain slopes, and the outdoor beds change with every "
    "season. Entry is free on the first Sunday of each month, and guided tours leave from the main gate at "
    "eleven and at two.",
    "The museum's new exhibition tells the story of the harbour through letters, maps and photographs. Visitors "
    "can follow the lives of dock workers, sailors and merchants from the opening of the first pier to the "
    "arrival of container ships. A small room at the end shows films recorded by local families over six "
    "decades.",
    "Cycling to work has become much more popular since the new lanes opened along the main roads. Counters at "
    "the bridge recorded almost four thousand bicycles on an average weekday in May, twice as many as two years "
    "ago. The council now plans to add covered parking at the central station and at the three largest "
    "schools.",
    "Before you begin, make sure that the device is connected to power and that at least two gigabytes of "
    "storage are free. The installation takes about fifteen minutes and restarts the device twice. Do not "
    "unplug it or close the lid while the progress bar is visible, even if the screen appears to stop for a "
    "while.",
    "The kitchen is the heart of the small restaurant on the corner of Hill Street. Every morning the cook buys "
    "fish and vegetables at the market and writes the day's menu on a board by the door. There are only twelve "
    "tables, so guests who arrive after seven often wait outside, talking with their neighbours until a seat "
    "becomes free.",
    "Many people find it hard to sleep well during the first hot nights of summer. Doctors suggest keeping the "
    "bedroom dark and cool, avoiding coffee after lunch and going to bed at the same time every evening. A "
    "short walk after dinner and a warm shower can also help the body prepare for rest.",
    "The annual report shows that sales grew by eight percent last year, mostly thanks to the online shop and "
    "the new stores in the north. Costs rose as well, because prices for transport and energy were higher than "
    "expected. The board has proposed a modest dividend and plans to invest in a second warehouse next spring.",
]

ZH = [
    "周末的早晨，公园里总是很热闹。湖边有人在跑步，也有人在打太极拳，孩子们在草地上放风筝，老人们坐在长椅上聊天。"
    "最近公园新修了一条沿湖步道，全长三公里，晚上也有路灯，附近的居民下班以后常常来这里散步。",
    "今年的春茶比往年晚了将近两周。三月气温偏低，山上的茶树发芽很慢，直到清明前后才开始大量采摘。茶农说，虽然产量"
    "少了一些，但是叶子更厚，香气也更足，老顾客们早早就打电话来预订了。",
    "图书馆从下个月起延长开放时间。周一到周五开放到晚上九点，周六和周日开放到下午六点。少儿阅览室每周三下午举办故"
    "事会，志愿者每周四上午为老年读者提供电脑和手机使用的免费辅导。",
    "这次系统升级主要解决了三个问题：一是启动速度慢，二是搜索结果不准确，三是部分用户无法同步文件。升级以后，程序"
    "在普通电脑上的启动时间缩短了一半，搜索也能找到刚刚保存的文档。",
    "城市的老火车站已经停用了二十多年。站台上长满了青草，候车室的窗户也都破了。市政府计划把这里改造成一个文化公园，"
    "保留原来的站房和铁轨，同时增加展览空间、咖啡馆和儿童游乐场。",
    "天气预报说，本周末大部分地区以晴为主，最高气温二十六度左右。周日夜间沿海地区可能有小雨，但是周一早上就会转晴，"
    "不会影响上班出行。农民们都盼着这几天的好天气，可以抓紧时间春播。",
    "很多人在夏天刚开始的时候睡不好觉。医生建议，卧室要保持安静和凉爽，午饭以后尽量不要喝咖啡，每天晚上在同一时间"
    "上床。晚饭后散散步，睡前洗个温水澡，也能帮助身体放松下来。",
    "街角的小饭馆只有十二张桌子，每天晚上都坐得满满的。老板每天早上去菜市场买新鲜的鱼和蔬菜，然后把当天的菜单写在"
    "门口的小黑板上。七点以后来的客人常常要在门外等一会儿，大家也不着急，一边排队一边聊天。",
    "博物馆的新展览讲述了港口一百年来的变化。展厅里陈列着书信、地图和老照片，观众可以看到码头工人、水手和商人的生"
    "活。展览的最后一个房间播放着当地居民自己拍摄的家庭录像，很多人看完以后都不愿意离开。",
    "自从主干道上修了自行车道，骑车上班的人明显多了起来。五月份，大桥上的计数器平均每个工作日记录到将近四千辆自行"
    "车，比两年前增加了一倍。下一步，城市还计划在火车站和几所大学附近建设有顶棚的停车场。",
    "安装之前，请确认设备已经连接电源，并且至少有两千兆字节的可用空间。整个安装过程大约需要十五分钟，其间设备会自"
    "动重启两次。在进度条显示期间，请不要拔掉电源或者合上屏幕，即使画面看起来停顿了一段时间。",
    "公司去年的销售额增长了百分之八，主要来自网上商店和北方新开的几家门店。与此同时，运输和能源的价格都比预期高，"
    "成本也随之上升。董事会建议适度分红，并计划明年春天再建一座仓库。",
    "学校的运动会定在下周五举行。上午是田径比赛，下午是拔河和接力赛跑，每个班级都要派出至少十名同学参加。如果遇到"
    "下雨，运动会将推迟到下一周，具体安排请留意班主任发出的通知。",
    "在山里住了几天，最难忘的是清晨的雾。太阳还没有升起来的时候，整个山谷都被白色的雾气盖住，只能看见远处几座山峰"
    "的顶端。等到八九点钟，雾慢慢散开，村子里的房屋和梯田才一点一点露出来。",
    "做好一顿家常饭并不难，关键是食材要新鲜。青菜买回来以后尽快吃完，肉和鱼可以分成小份放进冰箱。炒菜的时候火要大，"
    "时间要短，盐最后再放，这样做出来的菜颜色好看，味道也更清爽。",
    "新的地铁线路预计年底开通，全长二十八公里，共设二十二座车站。线路从城市北部的高铁站出发，经过老城区和大学城，"
    "最后到达南边的机场。开通以后，从市中心到机场只需要四十分钟。",
    "小区门口新开了一家面包店，每天早上六点半开门。店里的面包都是当天烤的，最受欢迎的是全麦面包和红豆卷，常常不到"
    "中午就卖完了。店主说，他以前在一家酒店做了十年面点师，一直想开一家属于自己的小店。",
    "秋天是去郊外看红叶的好时候。十月中旬以后，山上的枫树和银杏慢慢变色，远远看去像一片片彩色的云。周末上山的人很"
    "多，建议早一点出发，或者选择工作日前往，既能避开人群，也更容易找到停车位。",
    "孩子上小学以后，很多家长都在为每天的接送发愁。学校附近的社区今年开办了课后托管班，下午四点放学以后，孩子可以"
    "在这里写作业、看书和做游戏，家长下班以后再来接。托管班由退休教师和大学生志愿者一起负责。",
    "这座古镇有一千多年的历史，一条小河从镇子中间穿过，两岸都是白墙黑瓦的老房子。清晨，河面上飘着淡淡的水汽，船夫"
    "摇着小船从石桥下经过。傍晚，沿河的茶馆和小吃店陆续亮起灯来，游客们坐在窗边，一边喝茶一边看风景。",
    "医生提醒，长时间看电脑和手机容易让眼睛疲劳。每工作四十分钟左右，最好起身活动一下，向远处看几分钟。屏幕的亮度"
    "不要太高，也不要在黑暗的房间里看手机，平时多吃一些新鲜的水果和蔬菜，对保护视力也有好处。",
    "社区菜园是去年春天建起来的，一共分成四十块小地，每户居民可以申请一块。大家在地里种了西红柿、黄瓜、辣椒和各种"
    "青菜，收获的时候还会互相交换。菜园不仅让邻居们吃上了自己种的菜，也让大家有了更多见面聊天的机会。",
    "火车慢慢驶出城市，窗外的高楼渐渐变成了田野和村庄。车厢里很安静，有人在看书，有人靠着窗户睡觉，一个小女孩趴在"
    "桌子上画画。列车员推着小车走过，轻声问大家要不要热水和盒饭。再过三个小时，我们就能到达海边了。",
    "冬天到了，很多城市开始集中供暖。专家建议，室内温度保持在十八到二十二度之间比较合适，温度太高反而容易让人感到"
    "口干和疲倦。每天开窗通风两三次，每次十几分钟，可以让室内的空气更加新鲜。",
]

MIXED = [
    "本周的产品更新包括三个部分：新版 Windows 客户端支持深色模式，Android 应用的启动速度提高了 40%，网页版新增了 "
    "PDF 导出功能。所有用户都可以在“设置”页面中查看版本号，当前最新版本为 3.2.1。",
    "我们的团队上个季度重写了搜索服务。旧版本每天夜里只建立一次索引，新上传的文件要到第二天才能搜到；新版本通过 API "
    "实时监听文件变化，通常在 5 秒以内完成更新，内存占用也比以前减少了大约 30%。",
    "如果打印机无法连接，请先检查 Wi-Fi 是否打开，再确认电脑和打印机在同一个网络中。在 Windows 系统中，可以打开"
    "“设备和打印机”，右键点击打印机名称，然后选择“疑难解答”。",
    "会议定于 6 月 18 日上午 10:00 在 B 座三楼会议室举行，主要讨论第三季度的市场计划。请各部门负责人提前准备好 "
    "PPT，并在 6 月 15 日之前发送到 office@example.com。",
    "这款笔记本电脑搭载了 14 英寸 2.8K 屏幕，重量只有 1.2 kg，电池续航约 12 小时。它配有两个 USB-C 接口和一个 "
    "HDMI 接口，可以同时连接两台外接显示器，适合经常出差的用户。",
    "学习 Python 的时候，最好从小项目开始。比如写一个统计文本中单词数量的脚本，或者用 requests 库下载天气数据并保"
    "存为 CSV 文件。每完成一个小目标，都会让你对编程更有信心。",
    "根据最新的调查，超过 60% 的用户每天使用手机阅读新闻，其中大约一半的人会在早上 7 点到 9 点之间打开新闻 App。"
    "相比之下，使用电脑阅读新闻的用户只占 18%，而且主要集中在工作时间。",
    "系统将于本周六凌晨 2:00 至 6:00 进行维护，届时网站和 App 将暂停服务。维护期间已经提交的订单不会受到影响，"
    "如有疑问，请拨打客服电话 400-800-1234 或者发送邮件到 support@example.com。",
    "新的城市自行车系统共有 300 个站点和 5000 辆自行车，用户只需要下载 App 并绑定手机号码，就可以扫码用车。前 30 "
    "分钟免费，之后每 30 分钟收费 1.5 元，每天最多收费 10 元。",
    "在这次开发者大会上，团队介绍了新版 SDK 的主要变化：接口更加简洁，文档增加了 20 多个示例，同时支持 Linux、"
    "macOS 和 Windows 三个平台。旧版本将继续维护到明年 3 月。",
    "从下个月起，公司内部的文件将统一保存在新的云盘中。每位员工有 50 GB 的个人空间，部门共享空间为 1 TB。旧的 FTP "
    "服务器将在 7 月 31 日停止使用，请大家在此之前把需要保留的文件迁移到新系统。",
    "这家咖啡馆的招牌饮品是 Flat White 和桂花拿铁，价格在 25 到 38 元之间。店里提供免费 Wi-Fi 和充电插座，很多人"
    "喜欢带着笔记本电脑来这里工作。营业时间为每天 8:00 到 22:00，周末会推迟一个小时关门。",
    "周末的马拉松比赛共有 3 万名选手参加，全程 42.195 公里，起点和终点都设在市体育中心。比赛当天上午 6:30 到 "
    "13:00，沿途部分道路将实行交通管制，地铁 2 号线和 5 号线将提前 1 小时开始运营。",
    "新版手机应用增加了夜间模式和大字体选项，老年用户也能轻松阅读。更新以后，首次打开时会提示用户重新登录，原来的"
    "收藏和设置都会保留。如果遇到问题，可以在“我的”页面点击“意见反馈”，或者发送邮件到 help@example.com。",
    "这次旅行我们一共走了 1,200 公里，经过了 6 个城市。最喜欢的是第三天住的那家民宿，老板会说一点 English，还给"
    "我们推荐了附近的几家小吃店。回来以后整理照片，一共拍了 800 多张，其中一半都是路上的风景。",
    "根据天气预报，台风“海燕”预计于 9 月 12 日夜间在沿海地区登陆，最大风力可达 12 级。受其影响，部分航班和高铁"
    "将会停运，请旅客提前通过 App 或者拨打 12306 查询车次信息，合理安排出行时间。",
]

# Settings forms: (section heading, [(label, value), ...]).
FORM_EN = [
    ("Account", [("Display name", "Alice Chen"), ("Email", "alice.chen@example.com"),
                 ("Language", "English (United States)"), ("Time zone", "(UTC+08:00) Beijing, Shanghai")]),
    ("Network", [("Proxy server", "proxy.local:8080"), ("Connection timeout", "30 seconds"),
                 ("Retry attempts", "3"), ("Use secure connection", "On")]),
    ("Storage", [("Download folder", "D:\\Downloads"), ("Cache size", "512 MB"), ("Clear cache on exit", "Off")]),
]
FORM_ZH = [
    ("账户", [("显示名称", "陈晓明"), ("所在地区", "中国大陆"), ("界面语言", "简体中文"), ("时区", "北京时间")]),
    ("网络", [("代理服务器", "未设置"), ("连接超时", "三十秒"), ("重试次数", "三次"), ("加密连接", "已开启")]),
    ("存储", [("下载位置", "文档下载"), ("缓存大小", "五百兆"), ("退出时清除缓存", "已关闭")]),
]
FORM_MIXED = [
    ("常规", [("设备名称", "DESKTOP-7K2M9Q"), ("系统版本", "Windows 11 专业版 23H2"), ("处理器", "Intel Core i5-12400"),
            ("内存", "16.0 GB")]),
    ("网络", [("IP 地址", "192.168.1.23"), ("DNS 服务器", "114.114.114.114"), ("代理", "proxy.local:8080")]),
]

# Tables: header and rows; the last column is mostly empty.
TABLE_MIXED = (["订单号", "客户", "下单日期", "金额", "状态", "备注"], [
    ["DD20240501", "北京云帆科技", "2024-05-01", "12,800.00", "已发货", ""],
    ["DD20240502", "上海青禾贸易", "2024-05-02", "3,560.00", "待付款", "催款一次"],
    ["DD20240503", "杭州木子文化", "2024-05-03", "880.00", "已完成", ""],
    ["DD20240504", "广州南风餐饮", "2024-05-05", "24,000.00", "已发货", ""],
    ["DD20240505", "成都远山旅行", "2024-05-06", "6,420.50", "已取消", "客户退订"],
    ["DD20240506", "武汉长江印刷", "2024-05-08", "1,150.00", "已完成", ""],
    ["DD20240507", "南京紫金医疗", "2024-05-09", "57,300.00", "待发货", ""],
    ["DD20240508", "西安古城书店", "2024-05-11", "420.00", "已完成", ""],
    ["DD20240509", "厦门海风咖啡", "2024-05-12", "9,870.00", "已发货", "分两次发"],
    ["DD20240510", "苏州小桥家居", "2024-05-14", "15,600.00", "待付款", ""],
    ["DD20240511", "重庆山城物流", "2024-05-15", "2,300.00", "已完成", ""],
    ["DD20240512", "天津港湾电子", "2024-05-17", "31,050.00", "已发货", ""],
])
TABLE_EN = (["Invoice", "Customer", "Date", "Amount", "Status", "Notes"], [
    ["INV-1041", "Harbor Supplies Ltd", "2024-04-02", "1,250.00", "Paid", ""],
    ["INV-1042", "Green Valley Farms", "2024-04-03", "980.40", "Overdue", "Second reminder sent"],
    ["INV-1043", "Northwind Traders", "2024-04-05", "12,400.00", "Paid", ""],
    ["INV-1044", "Blue Sky Travel", "2024-04-08", "3,315.75", "Pending", ""],
    ["INV-1045", "Maple Street Bakery", "2024-04-09", "215.00", "Paid", ""],
    ["INV-1046", "Summit Engineering", "2024-04-11", "48,900.00", "Pending", "Waiting for approval"],
    ["INV-1047", "Riverside Clinic", "2024-04-12", "7,060.20", "Paid", ""],
    ["INV-1048", "Oak and Iron Studio", "2024-04-15", "1,840.00", "Cancelled", ""],
    ["INV-1049", "Lakeside Hotel", "2024-04-16", "22,575.00", "Overdue", ""],
    ["INV-1050", "City Print Works", "2024-04-18", "690.00", "Paid", ""],
])

# Chats: (side, message); side "in" on the left, "out" on the right; a
# "time" entry is a time stamp in the middle.
CHAT_ZH = [
    ("time", "昨天 21:03"),
    ("in", "周六去爬山的事定了吗？"),
    ("out", "定了，早上七点在地铁站门口集合，坐第一班车去山脚。"),
    ("in", "好的，要带什么东西？听说山顶风很大，中午可能会冷。"),
    ("out", "带一件外套和足够的水，午饭我来准备，大家不用另外买了。"),
    ("in", "太好了，我再叫上小李和他女朋友，一共五个人。"),
    ("out", "没问题，车票我已经看过了，还有很多座位。"),
    ("time", "今天 08:15"),
    ("in", "天气预报说周六是晴天，最高二十二度。"),
    ("out", "那正好，记得穿一双舒服的鞋，下山的路有点滑。"),
    ("in", "收到，周六见！"),
]
CHAT_MIXED = [
    ("time", "周二 14:20"),
    ("in", "新版本的安装包打好了吗？测试那边在等。"),
    ("out", "打好了，版本号 3.2.1，已经上传到共享盘的 release 目录。"),
    ("in", "收到。Windows 和 macOS 两个版本都有吗？"),
    ("out", "都有，另外 Linux 的 deb 包今晚再传，还差一个签名。"),
    ("in", "好的，我先把 Windows 版发给测试组，明天上午 10 点开会对一下问题。"),
    ("out", "可以，会议链接我稍后发到群里。"),
    ("time", "周二 17:45"),
    ("in", "测试组反馈登录页在 4K 屏幕上字太小，能改一下吗？"),
    ("out", "可以，我把默认缩放改成跟随系统，明天给新包。"),
    ("in", "辛苦了！"),
]

# Code: (line, is comment). Leading spaces are indentation.
CODE_EN = [
    "#include <stdio.h>",
    "#include <string.h>",
    "",
    "// Counts the words of a line: runs of characters between spaces.",
    "static int count_words(const char *line)",
    "{",
    "    int words = 0;",
    "    int inside = 0;",
    "    for (const char *p = line; *p != 0; ++p) {",
    "        if (*p == ' ' || *p == '\\t') {",
    "            inside = 0;",
    "        } else if (!inside) {",
    "            inside = 1;",
    "            ++words;",
    "        }",
    "    }",
    "    return words;",
    "}",
    "",
    "int main(int argc, char **argv)",
    "{",
    "    char buffer[512];",
    "    long total = 0;",
    "    FILE *file = argc > 1 ? fopen(argv[1], \"r\") : stdin;",
    "    if (file == NULL) {",
    "        perror(argv[1]);",
    "        return 1;",
    "    }",
    "    while (fgets(buffer, sizeof buffer, file) != NULL)",
    "        total += count_words(buffer);",
    "    printf(\"%ld words\\n\", total);",
    "    return 0;",
    "}",
]
CODE_MIXED = [
    "import csv",
    "import json",
    "",
    "# 读取订单文件，按客户汇总金额",
    "def load_orders(path):",
    "    orders = []",
    "    with open(path, encoding=\"utf-8\") as f:",
    "        for row in csv.DictReader(f):",
    "            orders.append(row)",
    "    return orders",
    "",
    "# 金额保留两位小数",
    "def summarize(orders):",
    "    totals = {}",
    "    for order in orders:",
    "        name = order[\"customer\"]",
    "        amount = float(order[\"amount\"])",
    "        totals[name] = totals.get(name, 0) + amount",
    "    return {k: round(v, 2) for k, v in totals.items()}",
    "",
    "if __name__ == \"__main__\":",
    "    # 结果写入同一目录下的 summary.json",
    "    result = summarize(load_orders(\"orders.csv\"))",
    "    with open(\"summary.json\", \"w\") as f:",
    "        json.dump(result, f, ensure_ascii=False)",
    "    print(\"共\", len(result), \"个客户\")",
]

# Web pages: navigation, heading, lead text, buttons, three cards, links, footer.
WEB_EN = {
    "url": "https://www.northwind.example.com/products/notes",
    "nav": ["Northwind", "Home", "Products", "Pricing", "Docs", "Blog"],
    "heading": "Notes that keep up with your team",
    "lead": "Write, share and find everything your team knows in one place. Northwind Notes works in the browser "
            "and on every phone, and keeps your pages in sync within seconds.",
    "buttons": ["Start free trial", "Watch the demo"],
    "cards": [("Fast search", "Find any page by a word it contains, its title or the person who wrote it, even "
                              "in files attached last week."),
              ("Works offline", "Keep writing on the train or in the air. Your changes are saved and sent as "
                                "soon as you are back online."),
              ("Safe by default", "Every page is encrypted and backed up every hour, and you decide who can "
                                  "read or edit each folder.")],
    "links": ["Read the release notes for version 4.2", "Compare plans and prices", "Contact our sales team"],
    "footer": ["Privacy", "Terms of use", "Help center", "Careers"],
}
WEB_ZH = {
    "url": "https://www.example.com/travel/guide",
    "nav": ["山海旅行", "首页", "目的地", "攻略", "酒店", "社区"],
    "heading": "这个夏天，去海边走一走",
    "lead": "我们为你整理了十条适合全家出行的海滨线路，从交通、住宿到当地美食，一篇文章就能看明白。",
    "buttons": ["查看线路", "订阅推荐"],
    "cards": [("交通", "高铁和航班都很方便，大部分城市当天就能到达，提前两周购票价格更低。"),
              ("住宿", "海边的民宿和酒店选择很多，旺季需要提前预订，带孩子的家庭可以选择有厨房的房间。"),
              ("美食", "清晨去码头买新鲜的海鲜，请饭馆加工，价格实惠，味道也最地道。")],
    "links": ["查看更多夏季线路", "阅读游客评价", "联系客服"],
    "footer": ["关于我们", "隐私政策", "使用条款", "网站地图"],
}
WEB_MIXED = {
    "url": "https://cloud.example.com/console/overview",
    "nav": ["云服务控制台", "概览", "实例", "存储", "网络", "账单"],
    "heading": "欢迎使用 Cloud Console",
    "lead": "在这里管理你的云服务器、对象存储和数据库。当前账户共有 12 台实例正在运行，本月费用 1,286.40 元。",
    "buttons": ["创建实例", "查看文档"],
    "cards": [("云服务器 ECS", "按需付费或者包年包月，支持 Linux 和 Windows 镜像，最快一分钟完成创建。"),
              ("对象存储 OSS", "存放图片、视频和备份文件，提供 99.9% 的可用性，按实际使用量计费。"),
              ("云数据库 RDS", "支持 MySQL 和 PostgreSQL，自动备份，一键扩容，无需自己维护服务器。")],
    "links": ["查看本月账单明细", "开通短信提醒", "提交工单"],
    "footer": ["帮助中心", "服务条款", "联系我们", "状态页面"],
}
