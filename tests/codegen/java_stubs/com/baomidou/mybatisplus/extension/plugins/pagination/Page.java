package com.baomidou.mybatisplus.extension.plugins.pagination;

import com.baomidou.mybatisplus.core.metadata.IPage;
import java.util.List;

public class Page<T> implements IPage<T> {
    public Page(long current, long size) { }

    public List<T> getRecords() { return List.of(); }

    public long getTotal() { return 0; }
}
