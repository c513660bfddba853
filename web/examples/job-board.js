// Reads the job postings of a careers page into rows.
// Arguments: args.keyword (optional, kept when the title contains it) and args.limit.
const { keyword } = args;
const limit = Math.max(1, Number(args.limit || 50));

if (document.querySelector('form[action*="login"], .captcha, #challenge-form')) {
  throw new Error('需要登录或通过验证码，无法读取职位列表');
}

const cards = Array.from(document.querySelectorAll('.job-card, [data-job-id]'));
if (cards.length === 0) {
  throw new Error('页面上没有找到职位卡片，页面结构可能已改变');
}

const text = (root, selector) => root.querySelector(selector)?.textContent?.trim() ?? '';

const jobs = [];
for (const card of cards) {
  const title = text(card, '.job-title, h3');
  if (keyword && !title.includes(keyword)) continue;
  jobs.push({
    title,
    company: text(card, '.company'),
    location: text(card, '.location'),
    salary: text(card, '.salary'),
    posted_at: card.querySelector('time')?.getAttribute('datetime') ?? '',
    url: card.querySelector('a[href]')?.href ?? '',
  });
  if (jobs.length >= limit) break;
}

return { total: cards.length, jobs };
